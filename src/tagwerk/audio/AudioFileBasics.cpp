#include "tagwerk/audio/AudioFileBasics.h"

TBaseAudioFile::~TBaseAudioFile() = default;
