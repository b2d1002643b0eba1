#pragma once

#include "core/logannouncer.h"
#include "core/timestamp.h"
#include "core/worklogrecorder.h"
#include "core/worklogsettings.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

class QAction;
class QMenu;

namespace ork {

class Announcer;

// What an append does with the operator's caret.
enum class CaretPolicy {
    ToEnd, // the caret goes after the last character, so the box shows its end
    Keep,  // the caret stays where the operator left it
};

// What the work log's menu asks of the desktop; tests give their own.
class WorkLogDesktop {
public:
    virtual ~WorkLogDesktop() = default;
    // The file to save the log to, or empty when the operator cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& suggested) = 0;
    // Shows the folder in the file manager; false when nothing could.
    virtual bool openFolder(const QString& path) = 0;
};

// The work log box `Text4`: Qt's plain text box, tuned for a log that only
// grows and may hold lines of any length. The box lays out and keeps a
// paragraph per block, so
// - short lines are gathered into blocks of about 2 KB, kept apart by line
//   separators (one paragraph per line would cost many times the line);
// - a line longer than a block is cut across several blocks, each marked as
//   continuing the one before (a block without a break opportunity costs time
//   growing with the square of its length to lay out).
// Reading the log and copying from it join the pieces again, so what comes
// back is exactly what was appended or typed. There is no undo: the log only
// grows, and an undo history would keep a second copy of it.
//
// Lines that come faster than the screen shows them (a far end flooding the
// line) are held and put in the box together once a display frame: laying
// out, scrolling and painting the box for each of hundreds of reads a second
// would cost a good part of a core. A few appends in a row go in at once,
// and so does whatever else the same handler appends; held lines are in
// text() and in the record at once, and go in before anything the operator
// types.
class WorkLog : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit WorkLog(QWidget* parent = nullptr);
    ~WorkLog() override;

    // Appends `line` and a line break.
    void appendLine(const QString& line, CaretPolicy caret);
    // Appends text given with every line break as CR LF, exactly as given.
    void appendText(const QString& crLfText, CaretPolicy caret);
    // Appends a line saying that frames did not go out or a link failed: a
    // screen reader hears it even in a flood of answers.
    void appendProblemLine(const QString& line, CaretPolicy caret);
    // Appends the echo of `frame`; a screen reader hears its kind and length.
    void appendFrameEcho(const QString& echoText, QByteArrayView frame, CaretPolicy caret);

    // What the log tells a screen reader, beside its lines (not owned; null
    // tells nothing). Told while 朗读工作记录 is on: by default while a
    // screen reader is running.
    void setAnnouncer(Announcer* announcer);
    bool isAnnouncing() const;
    // Tells a screen reader of a problem the log does not repeat.
    void announceProblem(const QString& line);
    // Tells a screen reader how a wait goes on, at its own slower pace.
    void announceProgress(const QString& text);
    void endProgress();
    // The whole log with every line break as CR LF, held lines included.
    QString text() const;
    void clearLog();

    // The box text from `start` to `end` (box positions), line breaks as LF.
    QString textBetween(int start, int end) const;

    // Records every appended line in a file in `folder`, with its time,
    // unless the operator turned the record off; reads the switches kept in
    // the settings file (WorkLogRecorder). A record that can't be kept says
    // so in one line.
    void startRecord(const QString& folder);
    // The file this run is recorded in; empty when there is none.
    QString recordFile() const;
    // Replaces the desktop the menu's actions use (not owned).
    void setDesktop(WorkLogDesktop* desktop);
    // The context menu: Qt's own actions, then the record's (caller owns it).
    QMenu* createWorkLogMenu(const QPoint& position);

    // Whether the vertical scroll bar is taken as covering all it shows.
    bool scrollBarIsOpaque() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Appends without telling a screen reader.
    void appendSilently(const QString& crLfText, CaretPolicy caret);
    // Puts `text` at the end of the box now.
    void putInBox(const QString& text, CaretPolicy caret);
    // Puts the held lines in the box now.
    void showHeldLines();
    void heldLinesDue();
    // Whether an append asking for the end goes in now; if not, the held
    // lines are given their time.
    bool goesInAtOnce();
    void addCredit();
    // Marks the scroll bar opaque when its style paints every pixel of it:
    // the group box and frame behind it are then not painted again each
    // time it moves.
    void markScrollBarOpaqueIfCovered();
    bool scrollBarCheckDue_ = false;
    void announceLines(const QString& text, LineWeight weight);
    // Inserts text at the cursor; any line break (LF, CR LF, CR) ends a line.
    void insertAt(QTextCursor& cursor, QString text);

    // What the last block holds, and how much of it is a line not yet ended.
    qsizetype charactersInLastBlock_ = 0;
    qsizetype openLineInBlock_ = 0;
    qulonglong edits_ = 0;

    // How many appends may go in at once now: a few in a row, then one a
    // display frame; the rest of a handler's appends go with its first.
    double atOnceCredit_ = 0;
    std::chrono::steady_clock::time_point creditTime_{};
    bool turnOpen_ = false;
    QString heldText_;
    // Runs while lines are held, until they are due.
    QTimer heldDue_;

    void createRecordActions();
    void saveShownText();
    void openRecordFolder();
    // Changes one of the switches of the menu.
    void setSwitch(bool WorkLogSwitches::*which, bool on);

    // Every appended text goes to the record, which tells its problems back.
    WorkLogRecorder recorder_;
    std::unique_ptr<WorkLogDesktop> ownDesktop_;
    WorkLogDesktop* desktop_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* openFolderAction_ = nullptr;
    QAction* showTimesAction_ = nullptr;
    QAction* recordAction_ = nullptr;
    QAction* announceAction_ = nullptr;
    Announcer* announcer_ = nullptr;
};

} // namespace ork
