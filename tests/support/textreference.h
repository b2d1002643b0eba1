/*
 * Keeps a plain QString beside a list of the offsets where its lines start, and converts between
 * offsets and line-and-column points through that list. Each edit rebuilds the list from the whole
 * text, which is slow but simple enough to compare another implementation against.
 */
#pragma once

#include "bench/core/compacttext.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <utility>

// The plain QString a CompactText must behave like, with its points worked
// out from character offsets.
class ReferenceText {
public:
    const QString& text() const { return text_; }
    qsizetype lineCount() const { return starts_.size(); }

    qsizetype lineLength(qsizetype line) const
    {
        const qsizetype end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
        return end - starts_[line];
    }

    QString line(qsizetype line) const { return text_.mid(starts_[line], lineLength(line)); }

    ork::TextPoint clamped(ork::TextPoint point) const
    {
        if (point.line < 0)
            return {};
        // A line past the end gives the end of the text, whatever the column.
        if (point.line >= lineCount())
            return this->point(text_.size());
        return {point.line, std::clamp(point.column, qsizetype(0), lineLength(point.line))};
    }

    qsizetype offset(ork::TextPoint point) const
    {
        point = clamped(point);
        return starts_[point.line] + point.column;
    }

    ork::TextPoint point(qsizetype offset) const
    {
        const qsizetype line =
            qsizetype(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) -
            1;
        return {line, offset - starts_[line]};
    }

    QString text(ork::TextPoint from, ork::TextPoint to) const
    {
        const auto [first, last] = ordered(from, to);
        return text_.mid(first, last - first);
    }

    void append(QStringView text)
    {
        text_ += text;
        reindex();
    }

    ork::TextPoint replace(ork::TextPoint from, ork::TextPoint to, QStringView text)
    {
        // Worked out before the edit, while starts_ still matches the text.
        const auto [first, last] = ordered(from, to);
        text_.replace(first, last - first, text.data(), text.size());
        reindex();
        return point(first + text.size());
    }

    void clear()
    {
        text_.clear();
        reindex();
    }

private:
    std::pair<qsizetype, qsizetype> ordered(ork::TextPoint from, ork::TextPoint to) const
    {
        const qsizetype a = offset(from);
        const qsizetype b = offset(to);
        return {std::min(a, b), std::max(a, b)};
    }

    void reindex()
    {
        // The first line always exists, so an empty text has one line.
        starts_ = {0};
        for (qsizetype i = text_.indexOf(u'\n'); i >= 0; i = text_.indexOf(u'\n', i + 1))
            starts_.append(i + 1);
    }

    QString text_;
    QList<qsizetype> starts_{0};
};
