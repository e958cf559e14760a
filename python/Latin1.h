// The 8-bit fields of frames (URLs, MIME types, owners, e-mails, languages,
// element IDs) are ISO-8859-1: they reach Python as str, one character per
// byte, and go back the same way.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace tagwerk_python {

pybind11::str Latin1ToPython(const std::string& bytes);
// ValueError for a character beyond U+00FF.
std::string Latin1FromPython(const pybind11::str& text);

}  // namespace tagwerk_python
