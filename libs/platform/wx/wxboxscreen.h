// For tests: a program's message boxes as a person meets them on the test
// display. The program runs with nobody scripted (VELKOR_HEADLESS unset);
// each box it shows is read back from the screen once its face and text are
// drawn and answered with Return typed on the display (xdotool), then the
// next one.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct ScreenBox {
  int width = 0, height = 0;
  double dark = 0;  // share of its pixels darker than 40% grey: the text
  double light = 0; // share brighter than 80% grey: the face
};

struct ScreenBoxRun {
  std::vector<ScreenBox> boxes;
  int status = -1;    // the program's exit status; -1 when it did not end
  std::string output; // the program's own, then the runner's
};

// Runs command in folder and answers up to count windows of it whose title
// ends in titleEnd. Needs DISPLAY, xdotool and ImageMagick.
inline ScreenBoxRun AnswerScreenBoxes(const std::string &folder, const std::string &command,
                                      const std::string &titleEnd, int count) {
  const std::string shell =
      "cd '" + folder + "' && { env -u VELKOR_HEADLESS HOME='" + folder + "' " + command +
      " > run.txt 2>&1 & pid=$!; : > answered.txt; "
      "for n in $(seq " +
      std::to_string(count) +
      "); do w=; "
      "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; "
      "w=$(xdotool search --onlyvisible --pid $pid --name '" +
      titleEnd +
      "$' 2>/dev/null | grep -vxF -f answered.txt | head -1); [ -n \"$w\" ] && break; "
      "sleep 0.1; done; "
      "[ -z \"$w\" ] && break; echo \"$w\" >> answered.txt; "
      // Until it is drawn: its face (light) and its text (dark). A window
      // mapped but not yet painted reads back all black, which is dark too.
      "for i in $(seq 50); do import -window \"$w\" -type TrueColor BMP3:box.bmp 2>/dev/null; "
      "d=$(convert box.bmp -colorspace gray -threshold 40% -negate -format '%[fx:mean]' info:); "
      "l=$(convert box.bmp -colorspace gray -threshold 80% -format '%[fx:mean]' info:); "
      "awk \"BEGIN{exit !($d > 0 && $l > 0)}\" && break; sleep 0.1; done; "
      "echo \"box $(identify -format '%w %h' box.bmp) $d $l\"; "
      "for i in $(seq 10); do xdotool windowfocus --sync \"$w\" key Return >/dev/null 2>&1; "
      "for j in $(seq 20); do xdotool search --onlyvisible --pid $pid 2>/dev/null | grep -qxF "
      "\"$w\" || break 2; sleep 0.1; done; done; "
      "done; "
      "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
      "kill $pid 2>/dev/null; wait $pid; echo \"status=$?\"; cat run.txt; }";
  ScreenBoxRun run;
  if (FILE *p = popen(shell.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) run.output.append(buf, n);
    pclose(p);
  }
  std::istringstream lines(run.output);
  bool ended = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    ScreenBox b;
    if (word == "box" && words >> b.width >> b.height >> b.dark >> b.light)
      run.boxes.push_back(b);
    else if (!ended && line.rfind("status=", 0) == 0)
      run.status = std::stoi(line.substr(7)), ended = true;
  }
  if (run.status == 143) run.status = -1; // killed by the runner
  return run;
}
