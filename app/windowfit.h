// The window's opening size on a given screen: as wide as the two sides of the splitter
// ask for and at least as tall as the form was drawn, never beyond the screen's free
// area. The controls side gets the width its content needs first, the log side its
// comfort next (its rows wrap where it has less), the controls the rest of theirs. No
// widgets.
#pragma once

#include <QSize>

namespace windowfit {

// What one side of the splitter asks for: below `min` it scrolls, `pref` is its comfort.
struct Side {
    QSize min;
    QSize pref;
};

struct Fit {
    QSize window;  // client size of the window
    int controls;  // splitter width of the controls side
    int log;       // splitter width of the log side
};

// `room`: the free area less the window frame. `chrome`: what the window adds around the
// two sides (menu and status bars, margins, the splitter handle). `drawnHeight`: the
// height the form was drawn at. `scrollBar`: the width a vertical scroll bar takes from
// a side's view.
Fit fit(QSize room, QSize chrome, int drawnHeight, const Side &controls, const Side &log, int scrollBar);

}  // namespace windowfit
