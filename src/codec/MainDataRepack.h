// Lays the main data of consecutive Layer III frames out anew: frames
// taken from the middle of an encoder's stream (their main data may begin
// in frames that are dropped) are made self-contained, and the bytes of
// main data that frames behind them expect at the end (a main_data_begin
// pointing back into replaced frames) are put there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace codec {

// `frames` are whole frames as one encoder wrote them, in order; those
// from `firstKept` on are laid out again into `out`. The first of them
// begins its main data in its own frame; `carry` (the main data that the
// frame behind the last one reaches back for) ends the last one. Where a
// frame has no room, it gets the next bit rate up. False when even the
// highest bit rates leave no room, or the frames are not Layer III.
bool RepackMainData(const std::vector<std::string>& frames, size_t firstKept, const std::string& carry,
                    std::vector<std::string>& out);

}  // namespace codec
