#pragma once

#include <QString>

class QPlainTextEdit;

// The work log box: appends at the end without rebuilding the text, and
// reads and writes line breaks as CR LF.
class WorkLog {
public:
    explicit WorkLog(QPlainTextEdit* box);

    void append(const QString& crLfText, bool moveCaretToEnd);
    QString text() const;
    void clear();

private:
    QPlainTextEdit* box_;
    qsizetype charactersInLastBlock_ = 0;
};
