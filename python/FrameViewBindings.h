// The frame views as Python classes: TextFrame, UserTextFrame, URLFrame,
// UserURLFrame, CommentFrame, PictureFrame, OwnedDataFrame,
// PopularimeterFrame, PlayCounterFrame, ChapterFrame, TableOfContentsFrame
// and RawFrame, all derived from FrameView.
#pragma once

#include <pybind11/pybind11.h>

namespace tagwerk_python {

void BindFrameViews(pybind11::module_& module);

}  // namespace tagwerk_python
