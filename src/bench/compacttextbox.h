#pragma once

#include "bench/core/compacttext.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextLine>

#include <map>
#include <memory>

class QMenu;
class QTextLayout;

// An editable multi-line text box for text that only ever grows long: it
// keeps its text in a CompactText and lays out only the lines in view, so a
// log of millions of characters costs little more than its characters. Lines
// wrap at the box's width; the vertical scroll bar counts lines.
class CompactTextBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CompactTextBox(QWidget* parent = nullptr);
    ~CompactTextBox() override;

    const ork::CompactText& content() const { return text_; }
    QString toPlainText() const { return text_.text(); }
    // Adds text after the last character; the caret and the view stay put.
    void appendText(QStringView text);
    void clear();

    ork::TextPoint caret() const { return caret_; }
    void setCaret(ork::TextPoint point, bool keepSelection = false);
    // Puts the caret after the last character and scrolls it into view.
    void moveCaretToEnd();
    QString selectedText() const;
    bool hasSelection() const { return anchor_ != caret_; }

    void insertText(QStringView text);
    void selectAll();
    void copy() const;
    void cut();
    void paste();

    // The caret's rectangle in viewport coordinates; empty when it is not in view.
    QRect caretRect() const;
    QMenu* createStandardContextMenu();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A visual line: a line of the text and the wrapped row within it.
    struct Row {
        qsizetype line = 0;
        int row = 0;
        friend auto operator<=>(const Row&, const Row&) = default;
    };

    QTextLayout* layoutOf(qsizetype line) const;
    qreal heightOf(qsizetype line) const;
    qreal rowTop(Row row) const;
    qreal rowHeight(Row row) const;
    int rowOf(ork::TextPoint point) const;
    int rowCount(qsizetype line) const;
    Row nextRow(Row row, int steps) const;
    Row topForBottomRow(Row bottom) const;
    Row lastTop() const;
    int visibleRows() const;
    qreal textWidth() const;
    qreal textHeight() const;
    int caretInLayout() const;
    ork::TextPoint
    pointAt(QPointF position,
            QTextLine::CursorPosition hit = QTextLine::CursorBetweenCharacters) const;

    ork::TextPoint nextPosition(ork::TextPoint point, bool byWord) const;
    ork::TextPoint previousPosition(ork::TextPoint point, bool byWord) const;
    ork::TextPoint verticalMove(ork::TextPoint point, int rows);
    ork::TextPoint rowStart(ork::TextPoint point) const;
    ork::TextPoint rowEnd(ork::TextPoint point) const;
    bool moveCaretByKey(QKeyEvent* event);
    bool editByKey(QKeyEvent* event);

    void replaceSelection(QStringView text);
    void edited(qsizetype fromLine);
    void forgetLayoutsFrom(qsizetype line);
    void setTop(Row top);
    void scrollByRows(int rows);
    void updateScrollBar();
    void ensureCaretVisible();
    void caretMoved();
    void publishSelection() const;

    ork::CompactText text_;
    ork::TextPoint caret_;
    ork::TextPoint anchor_;
    Row top_;
    QString preedit_;
    int preeditCaret_ = 0;
    qreal preferredX_ = -1;
    int wheelRemainder_ = 0;
    bool caretShown_ = false;
    bool updatingScrollBar_ = false;
    bool selectingWithMouse_ = false;
    QBasicTimer caretBlink_;
    mutable std::map<qsizetype, std::unique_ptr<QTextLayout>> layouts_;
};
