/*
 * Exposes the frame views to Python through pybind11. Each view class is registered with a
 * shared_ptr holder and TFrameView as its base, so any frame can be passed where a FrameView is
 * expected. Every constructor reachable from Python builds a version 4 view. 8-bit fields appear
 * as str through the Latin1 helpers, and data fields as bytes. Embedded frame lists cross the
 * boundary only as clones, in both directions.
 */
#include "FrameViewBindings.h"

#include <pybind11/stl.h>

#include <memory>

#include "Latin1.h"
#include "tagwerk/id3v2/ChapterFrameView.h"
#include "tagwerk/id3v2/CommentFrameView.h"
#include "tagwerk/id3v2/OwnedDataFrameView.h"
#include "tagwerk/id3v2/PictureFrameView.h"
#include "tagwerk/id3v2/PlayCounterFrameView.h"
#include "tagwerk/id3v2/PopularimeterFrameView.h"
#include "tagwerk/id3v2/RawFrameView.h"
#include "tagwerk/id3v2/TableOfContentsFrameView.h"
#include "tagwerk/id3v2/TextFrameView.h"
#include "tagwerk/id3v2/URLFrameView.h"
#include "tagwerk/id3v2/UserTextFrameView.h"
#include "tagwerk/id3v2/UserURLFrameView.h"

namespace py = pybind11;
using namespace tagwerk;

namespace tagwerk_python {

namespace {

using ViewList = std::vector<std::shared_ptr<TFrameView>>;

// pybind11 turns a returned std::string into str by decoding it as UTF-8, which fails on arbitrary
// binary bodies. Wrapping it in py::bytes hands Python the raw bytes instead.
py::bytes Bytes(const std::string& data) { return py::bytes(data); }

// Embedded frames reach Python as copies: a change to one is made by
// assigning the list again.
ViewList SharedCopies(const TFrameViewList& views) {
  ViewList copies;
  for (const auto& view : views) copies.push_back(std::shared_ptr<TFrameView>(view->Clone()));
  return copies;
}

// Clones what Python holds, so the owning chapter or table never shares an object with Python.
// Later changes to those Python objects do not reach it.
TFrameViewList OwnCopies(const ViewList& views) {
  TFrameViewList copies;
  for (const auto& view : views) copies.push_back(view->Clone());
  return copies;
}

// A str attribute over an 8-bit field.
template <typename View, typename Get, typename Set>
void Latin1Property(py::class_<View, std::shared_ptr<View>, TFrameView>& cls, const char* name, Get get,
                    Set set) {
  // get and set are member-function pointers applied with .*. The setter accepts only str and
  // passes it through Latin1FromPython before storing it.
  cls.def_property(
      name, [get](const View& view) { return Latin1ToPython((view.*get)()); },
      [set](View& view, const py::str& value) { (view.*set)(Latin1FromPython(value)); });
}

// Every class uses shared_ptr as its holder, like the base, because pybind11 needs a derived class
// and its base to use the same holder type.
template <typename View>
using Class = py::class_<View, std::shared_ptr<View>, TFrameView>;

void BindBase(py::module_& m) {
  // Python names for each TFrameViewKind value, read back through FrameView.kind.
  py::enum_<TFrameViewKind>(m, "FrameKind")
      .value("TEXT", TFrameViewKind::Text)
      .value("USER_TEXT", TFrameViewKind::UserText)
      .value("URL", TFrameViewKind::URL)
      .value("USER_URL", TFrameViewKind::UserURL)
      .value("COMMENT", TFrameViewKind::Comment)
      .value("LYRICS", TFrameViewKind::Lyrics)
      .value("PICTURE", TFrameViewKind::Picture)
      .value("UNIQUE_FILE_ID", TFrameViewKind::UniqueFileID)
      .value("POPULARIMETER", TFrameViewKind::Popularimeter)
      .value("PRIVATE", TFrameViewKind::Private)
      .value("PLAY_COUNTER", TFrameViewKind::PlayCounter)
      .value("CHAPTER", TFrameViewKind::Chapter)
      .value("TABLE_OF_CONTENTS", TFrameViewKind::TableOfContents)
      .value("RAW", TFrameViewKind::Raw);
  // id and FrameID are two read-only names for the same ID. copy returns a clone typed as
  // FrameView. Since TFrameView is polymorphic, pybind11 gives Python the clone's registered
  // subclass.
  py::class_<TFrameView, std::shared_ptr<TFrameView>>(m, "FrameView")
      .def_property_readonly("id", [](const TFrameView& v) { return Latin1ToPython(v.ID()); })
      .def_property_readonly("FrameID", [](const TFrameView& v) { return Latin1ToPython(v.ID()); })
      .def_property_readonly("version", &TFrameView::Version)
      .def_property_readonly("kind", &TFrameView::Kind)
      .def_property_readonly("changed", &TFrameView::Changed)
      .def_property_readonly("body", [](const TFrameView& v) { return Bytes(v.Body()); })
      .def("copy", [](const TFrameView& v) { return std::shared_ptr<TFrameView>(v.Clone()); });
}

void BindTexts(py::module_& m) {
  // The defaults build a version 4 frame with one empty value and encoding 3.
  Class<TTextFrameView>(m, "TextFrame")
      .def(py::init([](const py::str& id, std::vector<std::u16string> text, uint8_t encoding) {
             return std::make_shared<TTextFrameView>(Latin1FromPython(id), 4, std::move(text), encoding);
           }),
           py::arg("id"), py::arg("text") = std::vector<std::u16string>{u""}, py::arg("encoding") = 3)
      .def_property("encoding", &TTextFrameView::Encoding, &TTextFrameView::SetEncoding)
      .def_property("text", &TTextFrameView::Values, &TTextFrameView::SetValues)
      .def("__str__", [](const TTextFrameView& v) {
        std::u16string joined;
        // Values are joined with a slash, so ["a", "b"] prints as a/b, and an empty list prints as
        // an empty string.
        for (const auto& value : v.Values()) joined += (joined.empty() ? u"" : u"/") + value;
        return joined;
      });
  // desc and text stay full UTF-16 text, unlike the 8-bit ID and URL fields.
  Class<TUserTextFrameView>(m, "UserTextFrame")
      .def(py::init([](std::u16string desc, std::vector<std::u16string> text, uint8_t encoding) {
             return std::make_shared<TUserTextFrameView>(4, std::move(desc), std::move(text), encoding);
           }),
           py::arg("desc") = u"", py::arg("text") = std::vector<std::u16string>{u""}, py::arg("encoding") = 3)
      .def_property("encoding", &TUserTextFrameView::Encoding, &TUserTextFrameView::SetEncoding)
      .def_property("desc", &TUserTextFrameView::Description, &TUserTextFrameView::SetDescription)
      .def_property("text", &TUserTextFrameView::Values, &TUserTextFrameView::SetValues);
  // The ID has no default, so each URLFrame must name one.
  auto url = Class<TURLFrameView>(m, "URLFrame");
  url.def(py::init([](const py::str& id, const py::str& url) {
            return std::make_shared<TURLFrameView>(Latin1FromPython(id), 4, Latin1FromPython(url));
          }),
          py::arg("id"), py::arg("url") = "");
  // url goes through Latin1Property because the field is 8-bit while Python deals in str.
  Latin1Property(url, "url", &TURLFrameView::URL, &TURLFrameView::SetURL);
  auto userURL = Class<TUserURLFrameView>(m, "UserURLFrame");
  userURL
      .def(py::init([](std::u16string desc, const py::str& url, uint8_t encoding) {
             // Mixes both kinds of text: desc is UTF-16 and url is 8-bit.
             return std::make_shared<TUserURLFrameView>(4, std::move(desc), Latin1FromPython(url), encoding);
           }),
           py::arg("desc") = u"", py::arg("url") = "", py::arg("encoding") = 3)
      .def_property("encoding", &TUserURLFrameView::Encoding, &TUserURLFrameView::SetEncoding)
      .def_property("desc", &TUserURLFrameView::Description, &TUserURLFrameView::SetDescription);
  Latin1Property(userURL, "url", &TUserURLFrameView::URL, &TUserURLFrameView::SetURL);
  auto comment = Class<TCommentFrameView>(m, "CommentFrame");
  comment
      .def(py::init([](const py::str& id, const py::str& lang, std::u16string desc, std::u16string text,
                       uint8_t encoding) {
             // The ID defaults to COMM but can be any. lang goes through the same 8-bit conversion
             // as the ID.
             return std::make_shared<TCommentFrameView>(Latin1FromPython(id), 4, Latin1FromPython(lang),
                                                        std::move(desc), std::move(text), encoding);
           }),
           py::arg("id") = "COMM", py::arg("lang") = "eng", py::arg("desc") = u"", py::arg("text") = u"",
           py::arg("encoding") = 3)
      .def_property("encoding", &TCommentFrameView::Encoding, &TCommentFrameView::SetEncoding)
      .def_property("desc", &TCommentFrameView::Description, &TCommentFrameView::SetDescription)
      .def_property("text", &TCommentFrameView::Text, &TCommentFrameView::SetText);
  Latin1Property(comment, "lang", &TCommentFrameView::Language, &TCommentFrameView::SetLanguage);
}

void BindBinaries(py::module_& m) {
  auto picture = Class<TPictureFrameView>(m, "PictureFrame");
  picture
      .def(py::init([](const py::str& mime, uint8_t type, std::u16string desc, const py::bytes& data,
                       uint8_t encoding) {
             // data is copied into a std::string on the way in and comes back as bytes, never as
             // str.
             return std::make_shared<TPictureFrameView>(4, Latin1FromPython(mime), type, std::move(desc),
                                                        std::string(data), encoding);
           }),
           py::arg("mime") = "image/jpeg", py::arg("type") = 3, py::arg("desc") = u"",
           py::arg("data") = py::bytes(), py::arg("encoding") = 3)
      .def_property("encoding", &TPictureFrameView::Encoding, &TPictureFrameView::SetEncoding)
      .def_property("type", &TPictureFrameView::PictureType, &TPictureFrameView::SetPictureType)
      .def_property("desc", &TPictureFrameView::Description, &TPictureFrameView::SetDescription)
      .def_property(
          "data", [](const TPictureFrameView& v) { return Bytes(v.Data()); },
          [](TPictureFrameView& v, const py::bytes& data) { v.SetData(std::string(data)); });
  // mime is an 8-bit field, while desc stays UTF-16.
  Latin1Property(picture, "mime", &TPictureFrameView::MIME, &TPictureFrameView::SetMIME);
  auto owned = Class<TOwnedDataFrameView>(m, "OwnedDataFrame");
  owned
      .def(py::init([](const py::str& id, const py::str& owner, const py::bytes& data) {
             // owner is 8-bit and data is bytes. The ID defaults to PRIV but can be any.
             return std::make_shared<TOwnedDataFrameView>(Latin1FromPython(id), 4, Latin1FromPython(owner),
                                                          std::string(data));
           }),
           py::arg("id") = "PRIV", py::arg("owner") = "", py::arg("data") = py::bytes())
      .def_property(
          "data", [](const TOwnedDataFrameView& v) { return Bytes(v.Data()); },
          [](TOwnedDataFrameView& v, const py::bytes& data) { v.SetData(std::string(data)); });
  Latin1Property(owned, "owner", &TOwnedDataFrameView::Owner, &TOwnedDataFrameView::SetOwner);
  auto popm = Class<TPopularimeterFrameView>(m, "PopularimeterFrame");
  popm.def(py::init([](const py::str& email, uint8_t rating, std::optional<uint64_t> count) {
             // The rating is set in the constructor, and the counter only when count is given.
             auto view = std::make_shared<TPopularimeterFrameView>(4, Latin1FromPython(email), rating);
             if (count) view->SetCounter(*count);
             return view;
           }),
           py::arg("email") = "", py::arg("rating") = 0, py::arg("count") = py::none())
      .def_property("rating", &TPopularimeterFrameView::Rating, &TPopularimeterFrameView::SetRating)
      .def_property(
          "count",
          [](const TPopularimeterFrameView& v) {
            return v.HasCounter() ? std::optional<uint64_t>(v.Counter()) : std::nullopt;
          },
          [](TPopularimeterFrameView& v, std::optional<uint64_t> count) {
            // Assigning None removes the counter and any number sets it. Reading gives None when
            // there is no counter, so a counter of 0 and no counter stay distinct.
            if (count) v.SetCounter(*count);
            else v.RemoveCounter();
          });
  Latin1Property(popm, "email", &TPopularimeterFrameView::Email, &TPopularimeterFrameView::SetEmail);
  // Unlike the popularimeter's counter, this one is always present and defaults to 0.
  Class<TPlayCounterFrameView>(m, "PlayCounterFrame")
      .def(py::init([](uint64_t count) { return std::make_shared<TPlayCounterFrameView>(4, count); }),
           py::arg("count") = 0)
      .def_property("count", &TPlayCounterFrameView::Counter, &TPlayCounterFrameView::SetCounter);
  Class<TRawFrameView>(m, "RawFrame")
      .def(py::init([](const py::str& id, const py::bytes& data) {
             // Takes any ID and keeps the body as raw bytes.
             return std::make_shared<TRawFrameView>(Latin1FromPython(id), 4, std::string(data));
           }),
           py::arg("id"), py::arg("data") = py::bytes())
      .def_property(
          "data", [](const TRawFrameView& v) { return Bytes(v.Data()); },
          [](TRawFrameView& v, const py::bytes& data) { v.SetData(std::string(data)); });
}

void BindChapters(py::module_& m) {
  auto chapter = Class<TChapterFrameView>(m, "ChapterFrame");
  chapter
      .def(py::init([](const py::str& elementID, uint32_t start, uint32_t end, const ViewList& subFrames) {
             // Only the times are set here. The byte offsets keep what the TChapterFrameView
             // constructor gives them until start_offset or end_offset is assigned.
             auto view = std::make_shared<TChapterFrameView>(4, Latin1FromPython(elementID));
             view->SetStartTime(start);
             view->SetEndTime(end);
             // Sub-frames are cloned, so the Python objects passed in stay independent of the
             // chapter.
             view->SetSubFrames(OwnCopies(subFrames));
             return view;
           }),
           py::arg("element_id"), py::arg("start_time") = 0, py::arg("end_time") = 0,
           py::arg("sub_frames") = ViewList{})
      .def_property("start_time", &TChapterFrameView::StartTime, &TChapterFrameView::SetStartTime)
      .def_property("end_time", &TChapterFrameView::EndTime, &TChapterFrameView::SetEndTime)
      .def_property("start_offset", &TChapterFrameView::StartOffset, &TChapterFrameView::SetStartOffset)
      .def_property("end_offset", &TChapterFrameView::EndOffset, &TChapterFrameView::SetEndOffset)
      .def_property(
          "sub_frames", [](const TChapterFrameView& v) { return SharedCopies(v.SubFrames()); },
          [](TChapterFrameView& v, const ViewList& frames) { v.SetSubFrames(OwnCopies(frames)); });
  // Element IDs, like frame IDs, are 8-bit fields.
  Latin1Property(chapter, "element_id", &TChapterFrameView::ElementID, &TChapterFrameView::SetElementID);
  auto table = Class<TTableOfContentsFrameView>(m, "TableOfContentsFrame");
  table
      .def(py::init([](const py::str& elementID, bool topLevel, bool ordered,
                       const std::vector<py::str>& children, const ViewList& subFrames) {
             // Flags, child IDs and sub-frames are set one by one after construction. Each child
             // ID passes through the 8-bit conversion.
             auto view = std::make_shared<TTableOfContentsFrameView>(4, Latin1FromPython(elementID));
             view->SetTopLevel(topLevel);
             view->SetOrdered(ordered);
             std::vector<std::string> ids;
             for (const auto& child : children) ids.push_back(Latin1FromPython(child));
             view->SetChildElementIDs(std::move(ids));
             view->SetSubFrames(OwnCopies(subFrames));
             return view;
           }),
           py::arg("element_id"), py::arg("top_level") = false, py::arg("ordered") = false,
           py::arg("child_element_ids") = std::vector<py::str>{}, py::arg("sub_frames") = ViewList{})
      .def_property("top_level", &TTableOfContentsFrameView::TopLevel, &TTableOfContentsFrameView::SetTopLevel)
      .def_property("ordered", &TTableOfContentsFrameView::Ordered, &TTableOfContentsFrameView::SetOrdered)
      .def_property(
          "child_element_ids",
          [](const TTableOfContentsFrameView& v) {
            // Each read builds a new list of str, so editing that list in place does not change
            // the table.
            std::vector<py::str> ids;
            for (const auto& id : v.ChildElementIDs()) ids.push_back(Latin1ToPython(id));
            return ids;
          },
          [](TTableOfContentsFrameView& v, const std::vector<py::str>& children) {
            std::vector<std::string> ids;
            for (const auto& child : children) ids.push_back(Latin1FromPython(child));
            v.SetChildElementIDs(std::move(ids));
          })
      .def_property(
          "sub_frames", [](const TTableOfContentsFrameView& v) { return SharedCopies(v.SubFrames()); },
          [](TTableOfContentsFrameView& v, const ViewList& frames) { v.SetSubFrames(OwnCopies(frames)); });
  // The element ID is 8-bit, as on ChapterFrame.
  Latin1Property(table, "element_id", &TTableOfContentsFrameView::ElementID,
                 &TTableOfContentsFrameView::SetElementID);
}

}  // namespace

void BindFrameViews(py::module_& m) {
  // The base is bound first because every later class names TFrameView as its base, and pybind11
  // needs a base registered before its subclasses.
  BindBase(m);
  BindTexts(m);
  BindBinaries(m);
  BindChapters(m);
}

}  // namespace tagwerk_python
