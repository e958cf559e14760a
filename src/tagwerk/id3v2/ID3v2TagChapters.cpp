// The tag's chapters: read in playing order through the tables of contents,
// set as a whole list under one top-level table.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "tagwerk/id3v2/ChapterContent.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/support/TagHelpers.h"

namespace tagwerk {

namespace {

constexpr char kChapterIDPrefix[] = "chp";
constexpr char kTableIDPrefix[] = "toc";

bool ByStartTime(const TChapter& a, const TChapter& b) { return a.StartTime < b.StartTime; }

std::u16string TitleOf(const TChapterContent& content, const std::string& titleID) {
  for (const auto& frame : content.SubFrames)
    if (frame->FrameIDString() == titleID) return frame->GetText();
  return {};
}

TChapter ToChapter(const TChapterContent& content, const std::string& titleID) {
  TChapter chapter;
  chapter.ElementID = content.ElementID;
  chapter.StartTime = content.StartTime;
  chapter.EndTime = content.EndTime;
  chapter.StartOffset = content.StartOffset;
  chapter.EndOffset = content.EndOffset;
  chapter.Title = TitleOf(content, titleID);
  return chapter;
}

// Element ID -> position of the first chapter or table with it. Empty IDs
// name nothing.
template <typename Entries>
std::unordered_map<std::string, size_t> FirstByElementID(const Entries& entries) {
  std::unordered_map<std::string, size_t> first;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].ElementID.empty()) first.emplace(entries[i].ElementID, i);
  return first;
}

// The chapters the top-level table reaches, depth first in entry order. The
// walk keeps its own stack, so a chain of thousands of nested tables cannot
// exhaust the call stack, and enters every table once, so cycles end.
std::vector<size_t> ReachedThroughTables(const std::vector<TChapter>& chapters,
                                         const std::vector<TTableOfContentsContent>& tables,
                                         size_t topLevel) {
  const auto chapterAt = FirstByElementID(chapters);
  const auto tableAt = FirstByElementID(tables);
  std::vector<bool> taken(chapters.size(), false);
  std::vector<bool> entered(tables.size(), false);
  std::vector<size_t> reached;
  struct TPlace {
    size_t table;
    size_t next;
  };
  std::vector<TPlace> stack{{topLevel, 0}};
  entered[topLevel] = true;
  while (!stack.empty()) {
    const std::vector<std::string>& children = tables[stack.back().table].ChildElementIDs;
    if (stack.back().next >= children.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& child = children[stack.back().next++];
    if (const auto chapter = chapterAt.find(child); chapter != chapterAt.end()) {
      if (!taken[chapter->second]) reached.push_back(chapter->second);
      taken[chapter->second] = true;
    } else if (const auto table = tableAt.find(child);
               table != tableAt.end() && !entered[table->second]) {
      entered[table->second] = true;
      stack.push_back({table->second, 0});
    }
  }
  return reached;
}

std::vector<TChapter> InPlayingOrder(std::vector<TChapter> chapters,
                                     const std::vector<TTableOfContentsContent>& tables) {
  const auto top = std::find_if(tables.begin(), tables.end(),
                                [](const TTableOfContentsContent& t) { return t.TopLevel; });
  if (top == tables.end() || !top->Ordered) {
    std::stable_sort(chapters.begin(), chapters.end(), ByStartTime);
    return chapters;
  }
  const std::vector<size_t> reached =
      ReachedThroughTables(chapters, tables, static_cast<size_t>(top - tables.begin()));
  std::vector<bool> taken(chapters.size(), false);
  std::vector<TChapter> ordered;
  ordered.reserve(chapters.size());
  for (size_t index : reached) {
    ordered.push_back(std::move(chapters[index]));
    taken[index] = true;
  }
  std::vector<TChapter> rest;
  for (size_t i = 0; i < chapters.size(); ++i)
    if (!taken[i]) rest.push_back(std::move(chapters[i]));
  std::stable_sort(rest.begin(), rest.end(), ByStartTime);
  ordered.insert(ordered.end(), std::make_move_iterator(rest.begin()),
                 std::make_move_iterator(rest.end()));
  return ordered;
}

// Hands out element IDs no other chapter or table of the new list has: the
// caller's where usable, else a prefix and the next free number.
class TElementIDs {
 public:
  explicit TElementIDs(const std::vector<TChapter>& chapters) {
    for (const TChapter& chapter : chapters) fGiven.insert(Storable(chapter.ElementID));
  }

  std::string ForChapter(const std::string& wanted) {
    const std::string id = Storable(wanted);
    if (id.empty() || fUsed.count(id) != 0) return Numbered(kChapterIDPrefix);
    return Take(id);
  }

  // The prefix alone where it is free (the top-level table's "toc").
  std::string Bare(const std::string& prefix) {
    return Free(prefix) ? Take(prefix) : Numbered(prefix);
  }

  std::string Numbered(const std::string& prefix) {
    size_t& next = fNext[prefix];
    while (!Free(prefix + std::to_string(++next))) {
    }
    return Take(prefix + std::to_string(next));
  }

 private:
  static std::string Storable(const std::string& id) { return id.substr(0, id.find('\0')); }
  bool Free(const std::string& id) const { return fGiven.count(id) == 0 && fUsed.count(id) == 0; }
  std::string Take(const std::string& id) {
    fUsed.insert(id);
    return id;
  }

  std::unordered_set<std::string> fGiven;
  std::unordered_set<std::string> fUsed;
  std::unordered_map<std::string, size_t> fNext;  // last number handed out, per prefix
};

struct TTablePlan {
  std::string ElementID;
  std::vector<std::string> Children;
};

// The tables over the chapter IDs, the top-level one first: as long as a
// level has more entries than a table holds, they are split among tables
// of the level above.
std::vector<TTablePlan> PlanTables(std::vector<std::string> entries, TElementIDs& ids) {
  std::vector<TTablePlan> plan{{ids.Bare(kTableIDPrefix), {}}};
  std::vector<std::vector<TTablePlan>> levels;  // lowest first
  while (entries.size() > kMaxTableEntries) {
    std::vector<TTablePlan> level;
    std::vector<std::string> above;
    for (size_t first = 0; first < entries.size(); first += kMaxTableEntries) {
      const size_t last = std::min(entries.size(), first + kMaxTableEntries);
      level.push_back({ids.Numbered(kTableIDPrefix), {entries.begin() + static_cast<ptrdiff_t>(first),
                                                 entries.begin() + static_cast<ptrdiff_t>(last)}});
      above.push_back(level.back().ElementID);
    }
    levels.push_back(std::move(level));
    entries = std::move(above);
  }
  plan.front().Children = std::move(entries);
  for (auto level = levels.rbegin(); level != levels.rend(); ++level)
    for (TTablePlan& table : *level) plan.push_back(std::move(table));
  return plan;
}

}  // namespace

std::vector<TChapter> TID3v2Tag::GetChapters() const {
  const std::string chapterID = GetFrameIDString(IDv2_CHAPTER);
  const std::string tableID = GetFrameIDString(IDv2_TABLEOFCONTENTS);
  const std::string titleID = GetFrameIDString(IDv2_TITEL);
  std::vector<TChapter> chapters;
  std::vector<TTableOfContentsContent> tables;
  // Reserved at their exact sizes: a tag of tens of thousands of tiny
  // chapter frames would otherwise leave lists of twice that room.
  size_t chapterCount = 0;
  size_t tableCount = 0;
  for (const auto& frame : fFrames) {
    const std::string id = frame->FrameIDString();
    chapterCount += id == chapterID ? 1 : 0;
    tableCount += id == tableID ? 1 : 0;
  }
  chapters.reserve(chapterCount);
  tables.reserve(tableCount);
  for (const auto& frame : fFrames) {
    const std::string id = frame->FrameIDString();
    if (id == chapterID) {
      TChapterContent content;
      if (frame->GetChapter(content)) chapters.push_back(ToChapter(content, titleID));
    } else if (id == tableID) {
      TTableOfContentsContent table;
      if (!frame->GetTableOfContents(table)) continue;
      table.SubFrames.clear();  // only the entries count here
      tables.push_back(std::move(table));
    }
  }
  return InPlayingOrder(std::move(chapters), tables);
}

bool TID3v2Tag::SetChapters(const std::vector<TChapter>& Chapters) {
  const std::string chapterID = GetFrameIDString(IDv2_CHAPTER);
  const std::string tableID = GetFrameIDString(IDv2_TABLEOFCONTENTS);
  const std::string titleID = GetFrameIDString(IDv2_TITEL);
  if (!ValidFrameChars(chapterID)) return false;

  // What the old frames carry besides their fields and titles.
  std::unordered_map<std::string, TEmbeddedFrames> keptByChapter;
  TEmbeddedFrames keptByTopLevel;
  bool topLevelSeen = false;
  for (const auto& frame : fFrames) {
    const std::string id = frame->FrameIDString();
    if (id == chapterID) {
      TChapterContent content;
      if (!frame->GetChapter(content)) continue;
      std::erase_if(content.SubFrames,
                    [&titleID](const auto& sub) { return sub->FrameIDString() == titleID; });
      keptByChapter.emplace(content.ElementID, std::move(content.SubFrames));
    } else if (id == tableID && !topLevelSeen) {
      TTableOfContentsContent table;
      if (!frame->GetTableOfContents(table) || !table.TopLevel) continue;
      keptByTopLevel = std::move(table.SubFrames);
      topLevelSeen = true;
    }
  }
  std::erase_if(fFrames, [&](const auto& frame) {
    const std::string id = frame->FrameIDString();
    return id == chapterID || id == tableID;
  });
  if (Chapters.empty()) return true;

  TElementIDs ids(Chapters);
  std::vector<std::string> chapterIDs;
  chapterIDs.reserve(Chapters.size());
  for (const TChapter& chapter : Chapters) chapterIDs.push_back(ids.ForChapter(chapter.ElementID));

  bool topLevel = true;
  for (TTablePlan& plan : PlanTables(chapterIDs, ids)) {
    TTableOfContentsContent table;
    table.ElementID = plan.ElementID;
    table.TopLevel = topLevel;
    table.Ordered = true;
    table.ChildElementIDs = std::move(plan.Children);
    if (topLevel) table.SubFrames = std::move(keptByTopLevel);
    NewFrame(IDv2_TABLEOFCONTENTS).SetTableOfContents(table);
    topLevel = false;
  }

  for (size_t i = 0; i < Chapters.size(); ++i) {
    const TChapter& chapter = Chapters[i];
    TChapterContent content;
    content.ElementID = chapterIDs[i];
    content.StartTime = chapter.StartTime;
    content.EndTime = chapter.EndTime;
    content.StartOffset = chapter.StartOffset;
    content.EndOffset = chapter.EndOffset;
    if (!chapter.Title.empty()) {
      auto title = std::make_unique<TID3v2Frame>(titleID, fVersion.Major);
      title->SetAlwaysWriteUnicode(fAlwaysWriteUnicode);
      title->SetCharCode(*fCharCode);
      title->SetAutoCorrectCodepage(fAutoCorrectCodepage);
      title->SetText(chapter.Title);
      content.SubFrames.push_back(std::move(title));
    }
    // Only a chapter that keeps the caller's ID is the old chapter of that ID.
    if (chapterIDs[i] == chapter.ElementID) {
      if (auto kept = keptByChapter.find(chapterIDs[i]); kept != keptByChapter.end()) {
        for (auto& sub : kept->second) content.SubFrames.push_back(std::move(sub));
        keptByChapter.erase(kept);
      }
    }
    NewFrame(IDv2_CHAPTER).SetChapter(content);
  }
  return true;
}

}  // namespace tagwerk
