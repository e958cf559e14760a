// The consumer's own header, named like one the library once had.
#pragma once
inline int ConsumerAudio() { return 1; }
