// What the join and its preview learn about one file before copying it:
// the title its chapter gets and the length of its audio.
#pragma once

#include <cstdint>
#include <string>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/io/Streams.h"

// A file's title: its ID3v2 title, else its ID3v1 title. A tag that cannot
// be read gives none.
std::u16string TagTitle(tagwerk::TStream& stream);

// The file name without folder and extension, as spelled on disk.
std::u16string NameTitle(const std::u16string& name);

// The audio's samples: its frames from its summary frame when that holds,
// else counted. A read error throws EReadError.
int64_t AudioSamples(tagwerk::TFileStream& stream, const tagwerk::TAudioLayout& layout);
