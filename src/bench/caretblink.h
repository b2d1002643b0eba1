#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace ork {

// Stops the text caret blinking once nobody has typed, clicked or scrolled
// for a while, as GTK desktops do (gtk-cursor-blink-timeout), and lets it
// blink again at the next input: a bench left alone does not wake twice a
// second to blink. The caret stays shown meanwhile.
class CaretBlinkTimeout final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultIdleTime{10000};

    explicit CaretBlinkTimeout(QObject* parent = nullptr,
                               std::chrono::milliseconds idleTime = defaultIdleTime);
    ~CaretBlinkTimeout() override;

    bool blinkingStopped() const { return stopped_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopBlinking();
    void blinkAgain();

    QTimer idle_;
    int desktopFlashTime_ = 0;
    bool stopped_ = false;
};

} // namespace ork
