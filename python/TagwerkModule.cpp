// The Python module tagwerk: MP3 files' ID3v2 tags as typed frame views.
//
//   f = tagwerk.open("song.mp3")
//   f.tags["TIT2"].text            -> ["Title"]
//   f.tags.getall("APIC")          -> [PictureFrame, ...]
//   f.tags.add(tagwerk.TextFrame("TPE1", ["Artist"]))
//   f.save()                       # through the library's write transaction
//   f.info.length, f.chapters, f.delete()
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <csignal>
#include <memory>

#include "FrameViewBindings.h"
#include "Latin1.h"
#include "PyFile.h"
#include "tagwerk/platform/FaultHook.h"

namespace py = pybind11;
using namespace tagwerk;
using tagwerk_python::TPyFile;

namespace {

// The tag of a File, as mutagen's ID3 object: a list of frames by ID.
struct Tags {
  // Shares ownership, so a Tags object keeps its File alive even after the Python File reference
  // is gone.
  std::shared_ptr<TPyFile> file;
};

// Frame IDs go through Latin-1, so a key with a character beyond U+00FF raises ValueError before
// any lookup.
std::string ID(const py::str& id) { return tagwerk_python::Latin1FromPython(id); }

#ifdef TONLEIM_FAULT_HOOKS
// Tests stop a save in the middle: the process is killed at the n-th write
// to a file, as a crash or a power cut would stop it.
int gWritesBeforeKill = 0;

// Counts down on writes only. With n = 3, the third write raises SIGKILL, so the save stops
// partway through.
bool KillAtWrite(platform::FileOperation operation, int64_t, int64_t) {
  if (operation == platform::FileOperation::Write && --gWritesBeforeKill == 0) std::raise(SIGKILL);
  return false;
}
#endif

void BindTags(py::module_& m) {
  py::class_<Tags>(m, "Tags")
      .def("__getitem__",
           [](const Tags& t, const py::str& id) {
             auto view = t.file->First(ID(id));
             // Follows dict semantics: a missing ID raises KeyError, with the key as given.
             if (!view) throw py::key_error(std::string(id));
             return view;
           })
      .def("__contains__", [](const Tags& t, const py::str& id) { return t.file->First(ID(id)) != nullptr; })
      .def("__delitem__",
           [](const Tags& t, const py::str& id) {
             if (t.file->RemoveAll(ID(id)) == 0) throw py::key_error(std::string(id));
           })
      .def("__setitem__",
           [](const Tags& t, const py::str& id, const std::shared_ptr<TFrameView>& view) {
             // The key must match the view's own ID, so f.tags["TIT2"] = TextFrame("TPE1", …)
             // raises ValueError.
             if (ID(id) != view->ID()) throw py::value_error("the key must be the frame's ID");
             // Every frame with that ID is replaced by the one view, which Add appends, so it
             // moves to the end of the tag order.
             t.file->RemoveAll(view->ID());
             t.file->Add(view);
           })
      .def("__len__", [](const Tags& t) { return t.file->Entries().size(); })
      .def(
          "__iter__",
          [](const Tags& t) {
            std::vector<std::shared_ptr<TFrameView>> views;
            for (const auto& entry : t.file->Entries()) views.push_back(entry.View);
            // Casting copies the views into a Python list, so the iteration runs over a snapshot
            // and is unaffected by frames added or removed during it.
            return py::iter(py::cast(views));
          })
      .def("keys",
           [](const Tags& t) {
             std::vector<py::str> ids;
             for (const auto& entry : t.file->Entries()) {
               py::str id = tagwerk_python::Latin1ToPython(entry.View->ID());
               bool seen = false;
               // Compares with Python equality against the IDs already collected. Each ID appears
               // once, in the order of its first frame, at a cost that grows with the square of
               // the number of distinct IDs.
               for (const auto& each : ids) seen = seen || each.equal(id);
               if (!seen) ids.push_back(id);
             }
             return ids;
           })
      .def("getall", [](const Tags& t, const py::str& id) { return t.file->All(ID(id)); })
      .def("delall", [](const Tags& t, const py::str& id) { t.file->RemoveAll(ID(id)); })
      .def("setall",
           [](const Tags& t, const py::str& id, const std::vector<std::shared_ptr<TFrameView>>& views) {
             t.file->RemoveAll(ID(id));
             // The views are appended in the given order, and each one takes the tag's version.
             for (const auto& view : views) t.file->Add(view);
           })
      .def("add", [](const Tags& t, const std::shared_ptr<TFrameView>& view) { t.file->Add(view); })
      .def("remove", [](const Tags& t, const std::shared_ptr<TFrameView>& view) { t.file->Remove(view); })
      .def_property_readonly("version", [](const Tags& t) {
        // The revision is always reported as 0. A tag read as ID3v2.3 gives (2, 3, 0).
        return py::make_tuple(2, t.file->MajorVersion(), 0);
      });
}

void BindFile(py::module_& m) {
  py::class_<TChapter>(m, "Chapter")
      .def_property_readonly("element_id", [](const TChapter& c) { return tagwerk_python::Latin1ToPython(c.ElementID); })
      .def_readonly("start_time", &TChapter::StartTime)
      .def_readonly("end_time", &TChapter::EndTime)
      .def_readonly("start_offset", &TChapter::StartOffset)
      .def_readonly("end_offset", &TChapter::EndOffset)
      .def_readonly("title", &TChapter::Title);
  py::class_<TMP3File>(m, "Info")
      .def_property_readonly("length", [](const TMP3File& f) { return double(f.Duration()); })
      .def_property_readonly("bitrate", [](const TMP3File& f) { return f.Bitrate() * 1000; })
      .def_property_readonly("sample_rate", &TMP3File::Samplerate)
      .def_property_readonly("channels", &TMP3File::Channels)
      .def_property_readonly("valid", &TMP3File::Valid);
  // The shared_ptr holder lets the `tags` property hand the same TPyFile to a Tags object.
  py::class_<TPyFile, std::shared_ptr<TPyFile>>(m, "File")
      .def(py::init<const std::string&>(), py::arg("path"))
      .def_property_readonly("path", &TPyFile::Path)
      .def_property_readonly("has_tags", &TPyFile::HasTag)
      .def_property_readonly("tags", [](const std::shared_ptr<TPyFile>& f) { return Tags{f}; })
      .def_property_readonly("info", &TPyFile::Info, py::return_value_policy::reference_internal)
      .def_property_readonly("chapters", &TPyFile::Chapters)
      .def("save", &TPyFile::Save)
      .def("delete", &TPyFile::Delete, py::arg("v1") = true);
  // open(path) does the same as File(path), so it raises tagwerk.Error when the tag cannot be
  // read.
  m.def("open", [](const std::string& path) { return std::make_shared<TPyFile>(path); }, py::arg("path"));
}

}  // namespace

PYBIND11_MODULE(tagwerk, m) {
  m.doc() = "ID3v2 tags of MP3 files as typed, lossless frame views (TagWerk)";
  // The exception type is static, so it lives as long as the module. Because it derives from
  // OSError, `except OSError` also catches tagwerk.Error.
  static py::exception<tagwerk_python::TPyError> error(m, "Error", PyExc_OSError);
  // This translator handles only TPyError. Other C++ exceptions fall through to pybind11's other
  // translators.
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const tagwerk_python::TPyError& e) {
      error(e.Message.c_str());
    }
  });
  // The frame view classes are registered before the Tags and File bindings that take and return
  // them.
  tagwerk_python::BindFrameViews(m);
  BindTags(m);
  BindFile(m);
#ifdef TONLEIM_FAULT_HOOKS
  m.def("_kill_at_write", [](int n) {
    gWritesBeforeKill = n;
    // Any n of 0 or below removes the hook, so writes go through normally again.
    platform::SetFaultHook(n > 0 ? &KillAtWrite : nullptr);
  });
#endif
}
