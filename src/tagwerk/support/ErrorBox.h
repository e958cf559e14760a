// The error box: where the tag library shows a failure that a stream raised
// while a tag read or wrote it (the code is then ID3ERR_Unclassified), or
// the name of a file that keeps audio a failed write left behind. The same
// text is in the LastResult() of the object that failed (Reason, KeptCopy),
// so a program that reads the results loses nothing by silencing the box.
//
// The default is the system's: a modal message box on Windows, the line
// "<caption>: <message>" on standard error on POSIX. A program replaces it
// once, at its start, with its own handler; a handler that does nothing
// keeps the library from any output of its own.
//
// Thread safety: SetErrorBoxHandler and ShowErrorBox may be called from any
// thread at any time. A handler set while another thread shows a message
// takes effect with the next message; the handler runs on the thread whose
// operation failed, possibly on several threads at once, and must be safe
// for that.
#pragma once

#include <functional>
#include <string>

namespace tagwerk {

using TErrorBoxHandler = std::function<void(const std::u16string& caption,
                                            const std::u16string& message)>;

// Replaces the handler; an empty one restores the default.
void SetErrorBoxHandler(TErrorBoxHandler handler);

// Shows a message through the current handler.
void ShowErrorBox(const std::u16string& caption, const std::u16string& message);

// The default handler, for a handler that adds to it rather than replaces it.
void ShowDefaultErrorBox(const std::u16string& caption, const std::u16string& message);

}  // namespace tagwerk
