// Where the message boxes of the window's thread stand in a program of pages (the main program): over
// the page in front, modal to that page only. The rest of the window goes on while a box waits for its
// answer: the clock, the last events, the alarm command and the alarm screen, which takes alarms
// underneath another page's box (platform/NestedLoop.h names the page of each box's loop).
#pragma once

class QWidget;

namespace korv::ui {

class PageBoxHost {
public:
    struct Page {
        // The widget the box lies over; nullptr: a box of the whole program (no page in front, or a
        // dialog of its own is open).
        QWidget* widget = nullptr;
        // The page, as the box's nested loop names it.
        const void* owner = nullptr;
    };
    // The page a box asked now belongs to.
    virtual Page BoxPage() = 0;
    // A box opens over the page, or has closed: meanwhile the page's own commands wait (the alarm
    // command stays), and the program neither ends nor changes its operator.
    virtual void PageBoxOpened(const void* owner) = 0;
    virtual void PageBoxClosed(const void* owner) = 0;

protected:
    ~PageBoxHost() = default;
};

} // namespace korv::ui
