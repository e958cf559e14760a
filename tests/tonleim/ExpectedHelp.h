// The help screen as the user must see it, text by text, written out here
// independently of the program's own copy.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace expected {

// Each string is one help text, in screen order; its inner lines are joined by "\r\n" with no
// trailing break, since Help adds that. An empty string is a blank line. Pause numbers count
// texts, not screen lines: text 5 is the two-line Outdatei entry.
inline std::vector<std::string> HelpTexts(const std::string& program) {
  // Adjacent literals with no comma between them fuse into a single text, so only the commas split
  // texts; program goes into the syntax line and each example.
  return {
      "Mit diesem Programm kann man Mp3-Dateien zusammenfügen.",
      "",
      "Syntax: " + program + " <Outdatei> [Indatei ...] [/L:Listendatei] [/S|/Z]\r\n"
      "        [/V] [/K] [/T] [/G] [/A] [/U] [/P] [/?|/H]",
      "",
      "Outdatei    =  Zu erstellende oder verändernde Ausgabedatei. Existiert\r\n"
      "               diese bereits, kann sie gelöscht oder verändert werden.",
      "Indatei     =  Einzufügende MP3-Dateien. Es können auch Wildcards (*?) angegeben werden.",
      "/L          =  Die Datei enthält Indatei-Dateinamen. Es können auch\r\n"
      "               Wildcards (*?) in der Datei angegeben werden.",
      "/S          =  Es werden die Indatei-Dateinamen alphabetisch sortiert\r\n"
      "               und dann eingelesen.",
      "/Z          =  Wie /S, doch Zahlen in den Namen zählen nach ihrem Wert\r\n"
      "               (Teil 2 vor Teil 10).",
      "/V          =  Es werden die Indateien am Anfang der Outdatei eingefügt.\r\n"
      "               Ansonsten werden sie angehängt.",
      "/K          =  Für jede Indatei wird ein Kapitel mit ihrem Titel eingetragen.",
      "/T          =  Eine neue Outdatei erhält die Tags der ersten Indatei.",
      "/G          =  Die Indateien werden ohne Pause aneinandergefügt; dafür\r\n"
      "               werden nur die Frames an den Übergängen neu kodiert.",
      "/A          =  Die Lautstärke der Indateien wird verlustfrei angeglichen\r\n"
      "               (in Schritten von 1,5 dB).",
      "/U          =  Indateien in einem anderen Format werden umgewandelt statt\r\n"
      "               übersprungen.",
      "/P          =  Zeigt die Indateien in ihrer Reihenfolge mit Format und Dauer\r\n"
      "               und verändert nichts.",
      "/? oder /H  =  Zeigt diese Hilfe.",
      "",
      "Beispiel1: " + program + " a:\\Lied.mp3 *.mp3 /S",
      "Beispiel2: " + program + " Test.mp3 Lied1.mp3 Lied3.mp3 Lied2.mp3 /V",
      "Beispiel3: " + program + " Songs.mp3 /L:Dateinamen.txt",
      "Beispiel4: " + program + " CD.mp3 c:\\CD1\\*.mp3 c:\\CD2\\*.mp3 /L:d:\\Ordner\\Liste.txt /S",
  };
}

// The help with the pause prompt in front of the texts numbered (from 1)
// in pausesBefore.
inline std::string Help(const std::string& program, const std::set<int>& pausesBefore = {}) {
  std::string out;
  // Pre-incremented before the lookup, so the first text is number 1.
  int number = 0;
  for (const auto& text : HelpTexts(program)) {
    // The prompt gets a line of its own ahead of the text. With pausesBefore {5}, it comes after
    // the blank text 4 and before the Outdatei entry. A number past the last text adds nothing.
    if (pausesBefore.count(++number)) out += "Taste drücken zum Fortsetzen...\r\n";
    // Every text, empty ones too, ends with "\r\n", so a blank text gives a bare line break.
    out += text + "\r\n";
  }
  // With no pauses asked for, this is just the texts, one after another.
  return out;
}

}  // namespace expected
