/*
 * Converts between std::string bytes and Python str, one byte per code point. Decoding accepts
 * every byte value, while encoding turns Python's encode error into a ValueError.
 */
#include "Latin1.h"

namespace py = pybind11;

namespace tagwerk_python {

py::str Latin1ToPython(const std::string& bytes) {
  PyObject* text = PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

std::string Latin1FromPython(const py::str& text) {
  PyObject* bytes = PyUnicode_AsLatin1String(text.ptr());
  if (!bytes) {
    // Clears the codec's pending error so that only the ValueError reaches Python.
    PyErr_Clear();
    throw py::value_error("only characters up to U+00FF fit this field");
  }
  std::string result(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
  Py_DECREF(bytes);
  return result;
}

}  // namespace tagwerk_python
