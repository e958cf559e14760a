/*
 * Gives the abstract audio file base its defaulted virtual destructor.
 */
#include "tagwerk/audio/AudioFileBasics.h"

namespace tagwerk {

TBaseAudioFile::~TBaseAudioFile() = default;

}  // namespace tagwerk
