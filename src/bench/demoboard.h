#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace ork {

// The virtual board (ork7350-vboard) as the bench's own child, for trying the
// bench with no board on the desk (--demo). It answers on a pseudo-terminal
// and ends with the bench.
class DemoBoard final {
public:
    // Starts `program` and waits for the pseudo-terminal it answers on; null
    // with the reason in `error` when it can't.
    static std::unique_ptr<DemoBoard> start(const QString& program, QString* error);
    ~DemoBoard();

    QString portPath() const { return portPath_; }

private:
    DemoBoard() = default;

    QProcess process_;
    QString portPath_;
};

} // namespace ork
