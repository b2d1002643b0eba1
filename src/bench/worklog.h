#pragma once

#include <QString>

class CompactTextBox;

// The work log box, read and written with every line break as CR LF.
class WorkLog {
public:
    explicit WorkLog(CompactTextBox* box);

    void append(const QString& crLfText, bool moveCaretToEnd);
    QString text() const;
    void clear();

private:
    CompactTextBox* box_;
};
