// The USB side on arbitrary bytes: a report descriptor of any content, any
// frame cut into output reports, and any input reports read by the link.
#include "link/hiddescriptor.h"
#include "link/usblink.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

namespace {

// Feeds one fuzzer input to three separate checks and aborts at the first broken property, so the
// fuzzer keeps that input. The bytes serve in turn as a report descriptor, as a frame to cut into
// output reports and rebuild, and as a script of input reports that a fake device hands to the
// real link. The checks share no state beyond the input, so their order carries no meaning.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void descriptor(QByteArrayView bytes)
{
    const auto layout = ork::parseReportDescriptor(bytes);
    if (layout) {
        check(layout->lengths.input >= 0 && layout->lengths.output >= 0);
        // A length counts the leading byte that reports() finds as r[0], so 1 would be a report
        // without contents. 0 stays allowed.
        check(layout->lengths.input != 1 && layout->lengths.output != 1);
    }
    check(ork::reportLayoutOrFallback(bytes.toByteArray()) ==
          layout.value_or(ork::fallbackReportLayout));
}

// What a bridge rebuilds from the reports must be the frame.
void reports(QByteArrayView frame)
{
    const QList<ork::UsbOutputReport> out = ork::usbOutputReports(frame);
    QByteArray rebuilt;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QByteArray& r = out[i].bytes;
        check(r.size() == ork::usb::reportSize && r[0] == 0);
        const bool last = i + 1 == out.size();
        check(out[i].awaitsAcknowledgement == !last);
        // For a frame of 4 bytes, r[1] to r[4] hold the frame and all from r[5] on must be zero.
        if (frame.size() <= ork::usb::shortFrameMaximum) {
            rebuilt = r.mid(1, frame.size());
            check(r.mid(1 + frame.size()).count('\0') == r.size() - 1 - frame.size());
        } else if (!last) {
            check(quint8(r[1]) == ork::usb::fullPieceMarker);
            rebuilt += r.mid(2);
        } else {
            // Read as unsigned, or a count byte above 127 would turn negative and pass the test
            // against 30.
            const int count = quint8(r[2]);
            check(quint8(r[1]) == ork::usb::lastPieceMarker && count <= 30);
            rebuilt += r.mid(3, count);
            check(r.mid(3 + count).count('\0') == r.size() - 3 - count);
        }
    }
    check(rebuilt == frame.toByteArray());
}

// Input reports of any length and content, straight from the fuzzer.
class ScriptedDevice final : public ork::HidDevice {
public:
    ScriptedDevice(ork::HidReportLengths lengths, std::deque<QByteArray> script)
        : lengths_(lengths), script_(std::move(script))
    {
    }
    ork::HidReportLengths reportLengths() const override { return lengths_; }
    int writeReport(QByteArrayView report) override { return int(report.size()); }
    int readReport(QByteArray& report, std::chrono::milliseconds) override
    {
        if (script_.empty())
            return -1;
        const QByteArray next = script_.front();
        script_.pop_front();
        // A report longer than the link's buffer is cut to it, never written past its end.
        const qsizetype n = std::min(next.size(), report.size());
        std::copy_n(next.constData(), n, report.data());
        return int(n);
    }
    int readinessDescriptor() const override { return -1; }
    void clearReadiness() override {}

private:
    ork::HidReportLengths lengths_;
    std::deque<QByteArray> script_;
};

class ScriptedBackend final : public ork::HidBackend {
public:
    explicit ScriptedBackend(QByteArrayView bytes) : bytes_(bytes) {}
    ork::HidOpening openFirst(quint16, quint16) override
    {
        if (bytes_.size() < 2)
            return nullptr;
        // Input lengths run from -64 to 191 and output lengths from 0 to 255, so the link also
        // meets negative lengths and ones too short to use.
        const ork::HidReportLengths lengths{qint16(quint8(bytes_[0]) - 64),
                                            qint16(quint8(bytes_[1]))};
        std::deque<QByteArray> script;
        for (qsizetype at = 2; at < bytes_.size();) {
            // The cap keeps the slice inside the input: from 03 41 42 at the end, n is min(3, 2) =
            // 2. A last lone byte gives an empty report, and each turn advances at least one byte,
            // so the loop ends.
            const qsizetype n =
                std::min<qsizetype>(quint8(bytes_[at]) % 70, bytes_.size() - at - 1);
            script.push_back(bytes_.sliced(at + 1, n).toByteArray());
            at += 1 + n;
        }
        return std::make_unique<ScriptedDevice>(lengths, std::move(script));
    }

private:
    // Only a view: the fuzzer's buffer must outlive the backend.
    QByteArrayView bytes_;
};

void inputReports(QByteArrayView bytes)
{
    ScriptedBackend backend(bytes);
    int lines = 0;
    ork::UsbLink link(backend, {[&](const QString& line) {
                                    check(line.endsWith(QStringLiteral("\r\n")));
                                    ++lines;
                                },
                                {},
                                {},
                                {},
                                {}});
    if (!link.FindTheHid())
        return;
    for (int i = 0; i < 200 && link.state().deviceDetected; ++i)
        link.ReadReport();
    check(link.usbAckPending() == 0);
    // At most a line a report, and each scripted report takes a byte at least.
    check(lines <= bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    descriptor(bytes);
    reports(bytes.first(std::min<qsizetype>(bytes.size(), 700)));
    inputReports(bytes);
    return 0;
}
