#include "app/windowfit.h"

#include <QtGlobal>

namespace windowfit {

Fit fit(QSize room, QSize chrome, int drawnHeight, const Side &controls, const Side &log, int scrollBar)
{
    const int wanted = chrome.width() + controls.pref.width() + log.pref.width();
    const int wantedHeight = qMax(drawnHeight, chrome.height() + qMax(controls.pref.height(), log.pref.height()));
    Fit f;
    f.window = QSize(qMin(room.width(), wanted), qMin(room.height(), wantedHeight));
    const int inner = qMax(0, f.window.width() - chrome.width());
    // A side shorter than its content scrolls vertically, and the bar narrows its view.
    const int innerHeight = f.window.height() - chrome.height();
    const int controlsNeed = controls.min.width() + (innerHeight < controls.min.height() ? scrollBar : 0);
    const int logNeed = log.min.width() + (innerHeight < log.min.height() ? scrollBar : 0);
    // What the controls need first, then the log's comfort (its rows on one line), then
    // the controls' comfort; on a screen too small for the needs the log still keeps a
    // quarter.
    int c = qMax(controlsNeed, qMin(controls.pref.width(), inner - qMax(logNeed, log.pref.width())));
    c = qMin(c, inner - inner / 4);
    f.controls = qMax(0, c);
    f.log = inner - f.controls;
    return f;
}

}  // namespace windowfit
