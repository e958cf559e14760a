/*
 * Defines the audio base class's defaulted destructor out of line.
 */
#include "audio/AudioFileBasics.h"

TBaseAudioFile::~TBaseAudioFile() = default;
