/*
 * Checks how serial devices get lasting COM numbers, from finding out what a device is to keeping
 * its number in a settings file. A device is reduced to an identity string, `assignPortNumbers`
 * ties identities to numbers, and `resolvePort` turns a number back into the node that is present
 * now. `refreshPortTable` does this against a `PortNumberStore`, so tests imitate restarts by
 * making a new store on the same file, and keep one store where the numbers must live in memory.
 * Sysfs trees and settings files are built in temporary folders, while some tests also need fork,
 * FIFOs or a second user.
 */
#include "link/portnumbering.h"
#include "link/portnumberstore.h"
#include "link/serialdiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/otheruser.h"

#include <functional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ork;

namespace {

// Vendor, product and interface number are the same for all these adapters, so two of them differ
// by serial number or, when that is empty, by `port`. The node is not part of the identity.
SerialDevice adapter(const char* node, const char* serial, const char* port = "1-1")
{
    UsbSerialFacts facts{QStringLiteral("0403"), QStringLiteral("6001"),
                         QString::fromLatin1(serial), QStringLiteral("00"),
                         QString::fromLatin1(port)};
    return {QString::fromLatin1(node), usbSerialIdentity(facts), true, {}, {}};
}

// The identity of an on-board port is made from its node, as in "tty:/dev/ttyS0", so under another
// node it would count as another device.
SerialDevice onBoard(const char* node)
{
    return {
        QString::fromLatin1(node), onBoardSerialIdentity(QString::fromLatin1(node)), false, {}, {}};
}

// COM number -> node of the present device holding it.
std::map<int, QString> nodesByNumber(const PortAssignments& assignments,
                                     const QList<SerialDevice>& present)
{
    std::map<int, QString> nodes;
    for (int n = firstPortNumber; n <= lastPortNumber; ++n) {
        // The empty environment lookup keeps variables of the machine running the tests out of the
        // result. A number held by an absent device resolves to `Nothing` and so gets no entry in
        // the map.
        const ResolvedPort port = resolvePort(n, {}, assignments, present);
        if (port.source == ResolvedPort::Source::Assigned)
            nodes[n] = port.device;
    }
    return nodes;
}

// One row of the numbering table. A number in `expectedReservedNumbers` but not in `expectedNodes`
// belongs to a device that is not plugged in.
struct NumberingCase {
    const char* name;
    PortAssignments stored;
    QList<SerialDevice> present;
    std::map<int, QString> expectedNodes;  // what each COMn opens now
    std::set<int> expectedReservedNumbers; // every number held, present or not
};

std::set<int> numbersOf(const PortAssignments& assignments)
{
    std::set<int> numbers;
    for (const auto& [n, identity] : assignments)
        numbers.insert(n);
    return numbers;
}

// Nodes and serial numbers count up together from 0, so device i is "/dev/ttyUSBi" with serial
// "SNi".
QList<SerialDevice> manyAdapters(int count)
{
    QList<SerialDevice> devices;
    for (int i = 0; i < count; ++i) {
        const QByteArray node = "/dev/ttyUSB" + QByteArray::number(i);
        const QByteArray serial = "SN" + QByteArray::number(i);
        devices << adapter(node.constData(), serial.constData());
    }
    return devices;
}

std::vector<NumberingCase> numberingCases()
{
    const SerialDevice board = adapter("/dev/ttyUSB0", "A50285BI");
    // Same serial number as `board` and therefore the same identity, only at another node.
    const SerialDevice boardRenamed = adapter("/dev/ttyUSB1", "A50285BI");
    const SerialDevice ttyS0 = onBoard("/dev/ttyS0");
    // ttyACM0 comes before ttyUSB0 in node order, so on a first run this device gets the lower
    // number.
    const SerialDevice acm = {QStringLiteral("/dev/ttyACM0"),
                              usbSerialIdentity({"2341", "0043", "7533", "00", "1-2"}),
                              true,
                              {},
                              {}};
    const SerialDevice twinA = adapter("/dev/ttyUSB0", "FT1");
    const SerialDevice twinB = adapter("/dev/ttyUSB1", "FT2");
    const SerialDevice plainA = adapter("/dev/ttyUSB0", "", "1-1.1");
    const SerialDevice plainB = adapter("/dev/ttyUSB1", "", "1-1.2");
    // Takes the device by value and changes only the node. The identity stays as it was, which is
    // what a swap of nodes after a reboot looks like.
    const auto moved = [](SerialDevice d, const char* node) {
        d.node = QString::fromLatin1(node);
        return d;
    };
    const QList<SerialDevice> twenty = manyAdapters(20);
    PortAssignments twentyStored;
    // ttyUSB0 to ttyUSB19 hold COM1 to COM20. The case with 21 devices expects this same result,
    // so ttyUSB10 has to sort after ttyUSB9; plain text order would put it right behind ttyUSB1.
    for (int i = 0; i < 20; ++i)
        twentyStored[i + 1] = twenty[i].identity;

    // New devices are served USB first, then by node, and each takes the lowest free number. In
    // the damaged case 0, 21 and the empty entry go, and the board keeps 5, the lower of its two
    // numbers. That leaves COM1 for the ACM device and COM2 for ttyS0, although ttyS0 is listed
    // before it.
    return {
        {"first run, adapter only", {}, {board}, {{1, "/dev/ttyUSB0"}}, {1}},
        {"first run, on-board port listed first: the adapter still gets COM1",
         {},
         {ttyS0, board},
         {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}},
         {1, 2}},
        {"first run, adapter and ACM device before the on-board port, in node order",
         {},
         {ttyS0, board, acm},
         {{1, "/dev/ttyACM0"}, {2, "/dev/ttyUSB0"}, {3, "/dev/ttyS0"}},
         {1, 2, 3}},
        {"adapter pulled: its number stays reserved",
         {{1, board.identity}, {2, ttyS0.identity}},
         {ttyS0},
         {{2, "/dev/ttyS0"}},
         {1, 2}},
        {"adapter plugged back: COM1 again",
         {{1, board.identity}, {2, ttyS0.identity}},
         {ttyS0, board},
         {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}},
         {1, 2}},
        {"renamed ttyUSB0 -> ttyUSB1 after a reboot: COM1 follows it",
         {{1, board.identity}},
         {boardRenamed},
         {{1, "/dev/ttyUSB1"}},
         {1}},
        {"a newcomer takes the lowest free number, not the next after the highest",
         {{1, board.identity}, {3, ttyS0.identity}},
         {acm},
         {{2, "/dev/ttyACM0"}},
         {1, 2, 3}},
        {"two identical adapters told apart by serial number",
         {},
         {twinB, twinA},
         {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}},
         {1, 2}},
        {"two identical adapters whose nodes swapped keep their numbers by serial",
         {{1, twinA.identity}, {2, twinB.identity}},
         {moved(twinA, "/dev/ttyUSB1"), moved(twinB, "/dev/ttyUSB0")},
         {{1, "/dev/ttyUSB1"}, {2, "/dev/ttyUSB0"}},
         {1, 2}},
        {"two identical adapters without serial numbers told apart by their USB port",
         {},
         {plainA, plainB},
         {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}},
         {1, 2}},
        {"adapters without serial numbers whose nodes swapped keep the number of their port",
         {{1, plainA.identity}, {2, plainB.identity}},
         {moved(plainA, "/dev/ttyUSB1"), moved(plainB, "/dev/ttyUSB0")},
         {{1, "/dev/ttyUSB1"}, {2, "/dev/ttyUSB0"}},
         {1, 2}},
        {"21 devices: twenty numbers, the one listed last in node order has none",
         {},
         manyAdapters(21),
         nodesByNumber(twentyStored, twenty),
         numbersOf(twentyStored)},
        {"all twenty numbers reserved by absent devices: a newcomer finds none",
         twentyStored,
         {ttyS0},
         {},
         numbersOf(twentyStored)},
        {"damaged stored numbering: out of range, empty and repeated entries are dropped",
         {{0, ttyS0.identity},
          {21, acm.identity},
          {4, QString()},
          {5, board.identity},
          {7, board.identity}},
         {board, ttyS0, acm},
         {{1, "/dev/ttyACM0"}, {2, "/dev/ttyS0"}, {5, "/dev/ttyUSB0"}},
         {1, 2, 5}},
    };
}

} // namespace

TEST(PortNumbering, numbersStickToDevicesByTheRulesOfTheTable)
{
    for (const NumberingCase& c : numberingCases()) {
        SCOPED_TRACE(c.name);
        // `stored` is what an earlier run left; the result holds it together with the numbers
        // given to newcomers, and the two checks below look at present and reserved numbers
        // separately.
        const PortAssignments after = assignPortNumbers(c.present, c.stored);
        EXPECT_EQ(nodesByNumber(after, c.present), c.expectedNodes);
        EXPECT_EQ(numbersOf(after), c.expectedReservedNumbers);
        // Seeing the same devices again changes nothing.
        EXPECT_EQ(assignPortNumbers(c.present, after), after);
    }
}

TEST(PortNumbering, storedEntriesOutsideCom1ToCom20OrRepeatedAreDropped)
{
    // The prefix may be in lower case, but "COM03" with its leading zero is no port name. Values
    // are trimmed first, so " " counts as empty and COM5 is kept without its spaces. COM9 repeats
    // the identity of COM1 and loses it to the lower number.
    const std::map<QString, QString> entries = {
        {"COM1", "usb:a"},  {"com2", "usb:b"},  {"COM0", "usb:c"},
        {"COM21", "usb:d"}, {"COM03", "usb:e"}, {"ports", "usb:f"},
        {"COM4", " "},      {"COM9", "usb:a"},  {"COM5", " tty:/dev/ttyS0 "}};
    const PortAssignments expected = {{1, "usb:a"}, {2, "usb:b"}, {5, "tty:/dev/ttyS0"}};
    EXPECT_EQ(assignmentsFromEntries(entries), expected);
    // Writing the numbers out as entries and reading them back must lose nothing.
    EXPECT_EQ(assignmentsFromEntries(entriesFromAssignments(expected)), expected);
}

TEST(PortNumbering, environmentVariableOverridesTheNumbering)
{
    const SerialDevice board = adapter("/dev/ttyUSB0", "A1");
    const PortAssignments numbers = {{1, board.identity}};
    // Answers for COM1 alone. Any other name gives a null string, which means the variable is not
    // set, and the numbering decides.
    const auto env = [](const QString& name) {
        return name == QLatin1String("ORK7350_COM1") ? QStringLiteral("/dev/pts/7") : QString();
    };
    const ResolvedPort overridden = resolvePort(1, env, numbers, {board});
    EXPECT_EQ(overridden.source, ResolvedPort::Source::Environment);
    EXPECT_EQ(overridden.device, QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(resolvePort(1, {}, numbers, {board}).device, QStringLiteral("/dev/ttyUSB0"));
    // The number is assigned but its device is absent, so there is nothing to open. The next line
    // gets the same answer for a number with neither a variable nor an assignment.
    EXPECT_EQ(resolvePort(1, {}, numbers, {}).source, ResolvedPort::Source::Nothing);
    EXPECT_EQ(resolvePort(2, env, numbers, {board}).source, ResolvedPort::Source::Nothing);

    EXPECT_EQ(portNumberFromName(u"COM20"), 20);
    EXPECT_EQ(portNumberFromName(u"com3"), 3);
    // The number must be 1 to 20 with nothing after it, so "COM1x" is refused rather than read as
    // 1.
    for (const char* bad : {"COM0", "COM21", "COM", "COM1x", "ttyS0", ""})
        EXPECT_EQ(portNumberFromName(QString::fromLatin1(bad)), std::nullopt) << bad;
}

namespace {

// A sysfs tree in a temporary folder, laid out as the kernel lays it out.
class FakeSysfs {
public:
    // The class folder is there even before a tty is added, so a lookup of an unknown tty fails at
    // the tty and not at the tree.
    FakeSysfs() { QDir(root()).mkpath(QStringLiteral("class/tty")); }
    QString root() const { return dir_.path(); }

    // A USB device at `port` ("1-1") with one interface carrying `tty`;
    // ACM ttys sit on the interface itself, usb-serial ones one level below.
    void addUsbTty(const char* tty, const char* port, std::map<QString, QString> deviceAttributes,
                   bool acmStyle = false)
    {
        // Identity attributes such as idVendor go into the folder of the USB port, and the
        // interface folder is named after that port: "1-1/1-1:1.0". A reader starting at the tty
        // has to climb to find them, one level further for usb-serial than for ACM.
        const QString device =
            QStringLiteral("devices/pci0000:00/0000:00:04.0/usb1/") + QString::fromLatin1(port);
        const QString interface =
            device + QLatin1Char('/') + QString::fromLatin1(port) + QStringLiteral(":1.0");
        const QString ttyFolder =
            acmStyle ? interface : interface + QLatin1Char('/') + QString::fromLatin1(tty);
        // This also makes the device and interface folders above it. It has to come before the
        // writes, because opening a file for writing does not create its folder.
        QDir(root()).mkpath(ttyFolder);
        for (const auto& [name, value] : deviceAttributes)
            write(device + QLatin1Char('/') + name, value);
        // The interface number belongs to the interface and not to the device; it becomes the last
        // part of the identity.
        write(interface + QStringLiteral("/bInterfaceNumber"), QStringLiteral("00"));
        linkTty(tty, ttyFolder);
    }
    void addPlatformTty(const char* tty)
    {
        // No folder above this one has USB attributes, which is what marks the port as on-board.
        const QString folder =
            QStringLiteral("devices/platform/serial8250/") + QString::fromLatin1(tty);
        QDir(root()).mkpath(folder);
        linkTty(tty, folder);
    }

private:
    // `ASSERT_TRUE` returns from this function only, so after a failure here the caller still goes
    // on. It also requires the function to return void.
    void write(const QString& relative, const QString& value)
    {
        QFile file(root() + QLatin1Char('/') + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The value ends with a newline, as sysfs attributes do, so the reader must strip it
        // before it gets into an identity.
        file.write(value.toUtf8() + '\n');
    }
    void linkTty(const char* tty, const QString& target)
    {
        // The link sits in class/tty/<tty>/, and its target is resolved from that folder. Three
        // steps up lead to the root of the tree, from where `target` is counted.
        const QString classFolder = QStringLiteral("class/tty/") + QString::fromLatin1(tty);
        QDir(root()).mkpath(classFolder);
        // Relative, as the kernel makes it.
        ASSERT_TRUE(
            QFile::link(QStringLiteral("../../../") + target,
                        root() + QLatin1Char('/') + classFolder + QStringLiteral("/device")));
    }
    // Removed with the object, so a `FakeSysfs` must outlive the calls that read from its `root`.
    QTemporaryDir dir_;
};

// A port of which only the name and node are known. Ids, serial number and texts keep their
// defaults, so whatever a test finds of them must come from sysfs.
ListedPort listedWithoutUdev(const char* tty)
{
    ListedPort port;
    port.portName = QString::fromLatin1(tty);
    port.systemLocation = QStringLiteral("/dev/") + port.portName;
    return port;
}

// The serial number has colons of its own, so the identity made from it has more colons than
// separators and can't simply be split at them.
const std::map<QString, QString> qemuSerial = {{"idVendor", "0403"},
                                               {"idProduct", "6001"},
                                               {"serial", "1-0000:00:04.0-1"},
                                               {"manufacturer", "QEMU"},
                                               {"product", "QEMU USB SERIAL"}};

} // namespace

TEST(SerialDiscovery, usbIdentityComesFromSysfsWhenQtKnowsNothing)
{
    FakeSysfs sysfs;
    sysfs.addUsbTty("ttyUSB0", "1-1", qemuSerial);
    // This device has no serial attribute, and its tty sits on the interface itself, so it tries
    // both the climb from the ACM folder and the identity by port.
    sysfs.addUsbTty("ttyACM0", "1-2", {{"idVendor", "2341"}, {"idProduct", "0043"}}, true);
    sysfs.addPlatformTty("ttyS0");

    const SerialDevice usb = describeListedPort(listedWithoutUdev("ttyUSB0"), sysfs.root());
    EXPECT_TRUE(usb.onUsb);
    EXPECT_EQ(usb.node, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(usb.identity, QStringLiteral("usb:0403:6001:1-0000:00:04.0-1:00"));
    EXPECT_EQ(usb.description, QStringLiteral("QEMU USB SERIAL"));
    EXPECT_EQ(usb.manufacturer, QStringLiteral("QEMU"));

    // No serial attribute: known by the port it is plugged into.
    const SerialDevice acm = describeListedPort(listedWithoutUdev("ttyACM0"), sysfs.root());
    EXPECT_TRUE(acm.onUsb);
    EXPECT_EQ(acm.identity, QStringLiteral("usb:2341:0043:@1-2:00"));

    const SerialDevice uart = describeListedPort(listedWithoutUdev("ttyS0"), sysfs.root());
    EXPECT_FALSE(uart.onUsb);
    EXPECT_EQ(uart.identity, QStringLiteral("tty:/dev/ttyS0"));

    // Nothing in the tree is called ttyUSB9. The name alone must not make it a USB device.
    const SerialDevice unknown = describeListedPort(listedWithoutUdev("ttyUSB9"), sysfs.root());
    EXPECT_FALSE(unknown.onUsb);
}

TEST(SerialDiscovery, identityIsTheSameWithAndWithoutUdevAndAfterARename)
{
    // Two separate trees stand for the same adapter before and after a reboot: same USB port and
    // attributes, another tty name.
    FakeSysfs before;
    before.addUsbTty("ttyUSB0", "1-1", qemuSerial);
    FakeSysfs after;
    after.addUsbTty("ttyUSB1", "1-1", qemuSerial);

    ListedPort withUdev = listedWithoutUdev("ttyUSB0");
    withUdev.description = QStringLiteral("FT232R USB UART");
    withUdev.manufacturer = QStringLiteral("FTDI");
    withUdev.serialNumber = QStringLiteral("1-0000:00:04.0-1");
    // The ids come as numbers here but as text from sysfs. They have to be written with four hex
    // digits, 0x0403 as "0403", or the same adapter would get two identities and two numbers.
    withUdev.vendorId = 0x0403;
    withUdev.productId = 0x6001;

    const SerialDevice plain = describeListedPort(listedWithoutUdev("ttyUSB0"), before.root());
    const SerialDevice described = describeListedPort(withUdev, before.root());
    const SerialDevice renamed = describeListedPort(listedWithoutUdev("ttyUSB1"), after.root());
    EXPECT_EQ(described.identity, plain.identity);
    EXPECT_EQ(renamed.identity, plain.identity);
    // Sysfs has a product text as well ("QEMU USB SERIAL"), and Qt's description wins over it. The
    // texts are for display and leave the identity alone.
    EXPECT_EQ(described.description, QStringLiteral("FT232R USB UART")) << "Qt's words first";

    // Only Qt knows it is on USB (no sysfs): still a USB device, numbered first.
    const SerialDevice qtOnly = describeListedPort(withUdev, QStringLiteral("/nonexistent"));
    EXPECT_TRUE(qtOnly.onUsb);
    // The interface number is read from sysfs, so without it the last part stays empty and the
    // identity ends in a colon.
    EXPECT_EQ(qtOnly.identity, QStringLiteral("usb:0403:6001:1-0000:00:04.0-1:"));
}

TEST(PortNumberStore, numbersSurviveARestartAndLinesItCantUseLeaveOnlyItsOwnGroups)
{
    QTemporaryDir dir;
    // The folder "ork7350" does not exist yet, so the store has to make it when it first saves.
    const QString file = dir.filePath(QStringLiteral("ork7350/ork7350-bench.ini"));
    const SerialDevice board = adapter("/dev/ttyUSB0", "A1");
    const SerialDevice uart = onBoard("/dev/ttyS0");

    // No device and no file: nothing is made, not even the folder.
    EXPECT_TRUE(refreshPortTable(PortNumberStore(file), {}).assignments.empty());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).path()));

    // No file yet: a first run.
    const PortTable first = refreshPortTable(PortNumberStore(file), {uart, board});
    EXPECT_EQ(nodesByNumber(first.assignments, first.present),
              (std::map<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}));

    // Next run without the adapter, then with it back under another name.
    EXPECT_EQ(PortNumberStore(file).load(), first.assignments);
    const PortTable pulled = refreshPortTable(PortNumberStore(file), {uart});
    // The pulled adapter keeps COM1 in the table. The UART therefore stays on COM2 instead of
    // moving down to a number that only looks free.
    EXPECT_EQ(pulled.assignments, first.assignments);
    const PortTable back =
        refreshPortTable(PortNumberStore(file), {uart, adapter("/dev/ttyUSB1", "A1")});
    EXPECT_EQ(nodesByNumber(back.assignments, back.present),
              (std::map<int, QString>{{1, "/dev/ttyUSB1"}, {2, "/dev/ttyS0"}}));

    // Garbage around and in [ports]: the numbers it can't use go, every byte
    // outside the bench's groups stays.
    static const char garbage[] = "\x00\xff[ports\nCOM1=\n[[[\x01\n[mine]\nraw=a\x00\xff\n"
                                  "[ports]\nCOM2=@Variant(\x7f)\nCOM25=x\n;;;\n";
    const QByteArray foreign(garbage, qsizetype(std::string_view(garbage).find("[ports]\nCOM2")));
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text has zero bytes in it, so its length comes from the array; less one for the
    // terminator, which does not belong in the file.
    damaged.write(garbage, sizeof garbage - 1);
    damaged.close();
    // COM2 has a value that is no identity and COM25 is out of range, so no number can be loaded.
    // `read` reports `needsRewrite` for such lines, which makes the next refresh drop them.
    EXPECT_TRUE(PortNumberStore(file).load().empty());
    EXPECT_TRUE(PortNumberStore(file).read().needsRewrite);
    const PortTable fresh = refreshPortTable(PortNumberStore(file), {board, uart});
    EXPECT_EQ(nodesByNumber(fresh.assignments, fresh.present),
              (std::map<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}));
    // What the refresh returned is also what it saved: a new store reads the same numbers from the
    // file.
    EXPECT_EQ(PortNumberStore(file).load(), fresh.assignments);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    const QByteArray after = damaged.readAll();
    EXPECT_TRUE(after.startsWith(foreign)) << after.toStdString();
    // Dropping unusable numbers must not clear the whole [ports] group, because lines in it that
    // are no entries have to stay.
    EXPECT_TRUE(after.contains("\n;;;\n")) << "a comment of [ports] stays";
    EXPECT_FALSE(after.contains("COM25")) << after.toStdString();
}

// A file of the user's own that is too big for a settings file: not one byte
// of it changes, one line says why, and the numbers hold for the run.
TEST(PortNumberStore, aFileTooBigForSettingsIsLeftExactlyAsItIs)
{
    QTemporaryDir dir;
    // Starts like a valid settings file with a usable number, so that its size is the only thing
    // wrong with it.
    const QByteArray head = "[ports]\nCOM7=usb:0403:6001:A50285BI:00\n[worklog]\nshowTimes=true\n"
                            "[mine]\n";
    struct Big {
        const char* name;
        std::function<void(QFile&)> fill;
    } cases[] = {
        {"100,000 lines",
         [&](QFile& file) {
             file.write(head);
             // Each line has at least 25 bytes, so 100,000 of them make at least 2.5 million
             // bytes, well over the limit of 1 MiB (1,048,576).
             for (int i = 0; i < 100000; ++i)
                 file.write("line" + QByteArray::number(i) + "=some value of mine\n");
         }},
        {"a 2 GB sparse file",
         [&](QFile& file) {
             file.write(head);
             // 2 << 30 is 2,147,483,648 bytes. Growing the file this way writes no data, so on a
             // file system with sparse files it needs hardly any space.
             ASSERT_TRUE(file.resize(qint64(2) << 30));
         }},
    };
    const SerialDevice board = adapter("/dev/ttyUSB0", "A1");
    const SerialDevice uart = onBoard("/dev/ttyS0");
    for (const Big& big : cases) {
        SCOPED_TRACE(big.name);
        const QString file = dir.filePath(QString::fromLatin1(big.name).replace(u' ', u'_'));
        QFile user(file);
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        big.fill(user);
        user.close();
        const qint64 size = QFileInfo(file).size();
        // Together with the size, the first MiB stands for the whole file; reading 2 GB twice
        // would take too much time and memory.
        const QByteArray start = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.read(1 << 20) : QByteArray();
        }();

        // One store serves both refreshes. The file can't carry the numbers here, so they live in
        // this object, and a new one would begin from nothing.
        const PortNumberStore store(file);
        refreshPortTable(store, {uart});
        // Taking the notice also clears it. The second refresh meets the same oversized file but
        // must not bring the notice up again.
        const QString notice = store.takeNotice();
        EXPECT_EQ(notice, file + QStringLiteral(" is over 1 MiB"));
        const PortTable second = refreshPortTable(store, {uart, board});
        // The UART was alone at first and had COM1. The board is new and on USB, so it takes that
        // number and the UART moves to COM2, just as it would with a working file.
        EXPECT_EQ(nodesByNumber(second.assignments, second.present),
                  (std::map<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}));
        EXPECT_TRUE(store.takeNotice().isEmpty()) << "one line a run";

        EXPECT_EQ(QFileInfo(file).size(), size);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A plain truth check, so that a failure does not print two blocks of 1 MiB.
        EXPECT_TRUE(f.read(1 << 20) == start);
        // No lock file may stay behind next to a file the store does not write.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
    }
}

// Two benches on one HOME numbering their own devices at the same moment:
// the file ends with every device of both, each with a number of its own.
TEST(PortNumberStore, twoBenchesChoosingPortsAtOnceKeepEachOthersNumbers)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ork7350/ork7350-bench.ini"));
    // Made here because the test writes the file before any store does, and `QFile` makes no
    // folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile mine(file);
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("[mine]\nkeep = this ; as it is\n");
    mine.close();
    // Both benches together need 16 numbers, which fits into the 20 there are. With more than 10
    // each, some device would rightly get none and the checks below would fail.
    constexpr int perBench = 8;
    // The letter of the bench goes into serial number and node ("A0", "/dev/ttyUSBA0"), so no
    // device of one bench can be taken for one of the other.
    const auto devicesOf = [](char bench) {
        QList<SerialDevice> devices;
        for (int i = 0; i < perBench; ++i) {
            const QByteArray serial = QByteArray(1, bench) + QByteArray::number(i);
            devices << adapter(("/dev/ttyUSB" + serial).constData(), serial.constData());
        }
        return devices;
    };
    std::vector<pid_t> benches;
    for (const char bench : {'A', 'B'}) {
        // Real processes, so that the two share nothing but the file, and the reading, changing
        // and writing of one can fall between the steps of the other.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child ends with `_exit`, which runs no destructors. If it returned from the test, it
        // would remove the temporary folder while the parent and the other bench still use it, and
        // then go on with the remaining tests.
        if (child == 0) {
            // Each sees its devices come one by one, as a port list dropped
            // down again and again would.
            const QList<SerialDevice> all = devicesOf(bench);
            // Eight refreshes, each with one more device, give eight chances per bench to
            // overwrite what the other has just saved.
            for (int i = 1; i <= perBench; ++i)
                refreshPortTable(PortNumberStore(file), all.first(i));
            ::_exit(0);
        }
        benches.push_back(child);
    }
    for (const pid_t bench : benches) {
        int status = -1;
        // Both children must have ended before the file is read, or numbers still being saved
        // would look lost.
        ASSERT_EQ(::waitpid(bench, &status, 0), bench);
        // The child exits with 0 whatever its refreshes did, so this only catches a crash or a
        // signal; lost numbers show in the file.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const PortAssignments stored = PortNumberStore(file).load();
    std::set<QString> identities;
    for (const auto& [number, identity] : stored)
        identities.insert(identity);
    for (const char bench : {'A', 'B'})
        for (const SerialDevice& device : devicesOf(bench))
            EXPECT_TRUE(identities.contains(device.identity)) << device.identity.toStdString();
    // All 16 identities were found above, so exactly 16 entries also means that no device holds
    // two numbers.
    EXPECT_EQ(stored.size(), size_t(2 * perBench));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mine.readAll().startsWith("[mine]\nkeep = this ; as it is\n"));
}

TEST(PortNumberStore, aHandEditedValueWithCommasIsNoIdentity)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ork7350-bench.ini"));
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("[ports]\nCOM1=usb:0403:6001:A1,00\nCOM2=tty:/dev/ttyS0\n");
    edited.close();
    // Only the line with the comma is dropped. COM2 keeps its number although COM1 is free now,
    // because loading never hands out numbers.
    EXPECT_EQ(PortNumberStore(file).load(), (PortAssignments{{2, "tty:/dev/ttyS0"}}));
}

namespace {

// One start of the bench: the devices present, then the number the operator
// chooses in the port list (0 for none).
struct Start {
    QList<SerialDevice> present;
    std::map<int, QString> expectedNodes;
    // Confirmed after the nodes of this start are checked, so its effect shows from the next start
    // on.
    int chosen = 0;
};

// The starts of a case run in order on one file, and each one builds on what the earlier ones
// saved.
struct RunsCase {
    const char* name;
    const char* fileBefore; // the settings file before the first start
    std::vector<Start> starts;
};

std::vector<RunsCase> runsCases()
{
    const SerialDevice board = adapter("/dev/ttyUSB0", "A1");
    const SerialDevice second = adapter("/dev/ttyUSB1", "B2", "1-2");
    const SerialDevice ttyS0 = onBoard("/dev/ttyS0");
    const SerialDevice ttyS1 = onBoard("/dev/ttyS1");
    // A number the bench gave to an on-board port is provisional until the operator chooses that
    // port, and a new adapter may take it. In the third case ttyS0 has COM1 and the chosen ttyS1
    // has COM2; the board then takes COM1, and ttyS0 moves to 3, the lowest number left. A
    // [provisional] line counts only while it names the same identity as [ports], so an entry
    // edited by hand becomes the operator's.
    return {
        {"started before the board was plugged in: the board takes COM1",
         "",
         {{{ttyS0}, {{1, "/dev/ttyS0"}}},
          {{ttyS0, board}, {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}},
          {{ttyS0}, {{2, "/dev/ttyS0"}}}}},
        {"the operator chose the on-board port while it was COM1: it keeps it",
         "",
         {{{ttyS0}, {{1, "/dev/ttyS0"}}, 1},
          {{ttyS0, board}, {{1, "/dev/ttyS0"}, {2, "/dev/ttyUSB0"}}}}},
        {"a chosen on-board port keeps its number, the other moves up behind the board",
         "",
         {{{ttyS1, ttyS0}, {{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}}, 2},
          {{ttyS0, ttyS1, board}, {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS1"}, {3, "/dev/ttyS0"}}}}},
        {"a known adapter coming back takes nothing; a new one still does",
         "",
         {{{board}, {{1, "/dev/ttyUSB0"}}},
          {{ttyS0}, {{2, "/dev/ttyS0"}}},
          {{ttyS0, board}, {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}},
          {{ttyS0, board, second}, {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}, {3, "/dev/ttyS0"}}}}},
        {"a number written in the file by hand is the operator's",
         "[ports]\nCOM1=tty:/dev/ttyS0\n",
         {{{ttyS0, board}, {{1, "/dev/ttyS0"}, {2, "/dev/ttyUSB0"}}}}},
        {"a provisional line that no longer matches its number is the operator's",
         "[ports]\nCOM1=tty:/dev/ttyS1\n[provisional]\nCOM1=tty:/dev/ttyS0\n",
         {{{ttyS1, board}, {{1, "/dev/ttyS1"}, {2, "/dev/ttyUSB0"}}}}},
        {"a provisional line the bench wrote gives way",
         "[ports]\nCOM1=tty:/dev/ttyS0\n[provisional]\nCOM1=tty:/dev/ttyS0\n",
         {{{ttyS0, board}, {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}}}},
    };
}

} // namespace

TEST(PortNumberStore, theBoardTakesCom1UnlessTheOperatorGaveItAway)
{
    for (const RunsCase& c : runsCases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no numbers pass from one case to the next.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ork7350-bench.ini"));
        QFile before(file);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write(c.fileBefore);
        before.close();
        for (size_t i = 0; i < c.starts.size(); ++i) {
            SCOPED_TRACE(i);
            const Start& start = c.starts[i];
            // A new store for each start, as after a restart: only the file carries numbers and
            // provisional marks over.
            const PortTable table = refreshPortTable(PortNumberStore(file), start.present);
            EXPECT_EQ(nodesByNumber(table.assignments, table.present), start.expectedNodes);
            if (start.chosen)
                PortNumberStore(file).confirm(start.chosen);
        }
    }
}

TEST(PortNumberStore, anAbsentDeviceIsNamedByTheProductItShowedLastTime)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ork7350-bench.ini"));
    SerialDevice board = adapter("/dev/ttyUSB0", "A1");
    // The comma is deliberate: it is not allowed in an identity, but a product name has to come
    // back from the file with it.
    board.description = QStringLiteral("FT232R USB UART, rev. B");
    refreshPortTable(PortNumberStore(file), {board});

    const PortTable pulled = refreshPortTable(PortNumberStore(file), {onBoard("/dev/ttyS0")});
    // COM1 has no node to open, yet the result still says for whom the number is kept, by identity
    // and by the name saved in the first refresh.
    const ResolvedPort com1 = resolveSystemPort(1, pulled);
    EXPECT_EQ(com1.source, ResolvedPort::Source::Nothing);
    EXPECT_EQ(com1.reservedFor, board.identity);
    EXPECT_EQ(com1.reservedForName, board.description);
    // An on-board port tells no product: nothing is kept for it.
    EXPECT_EQ(resolveSystemPort(2, pulled).reservedForName, QString());
    // The saved product name must not be read as a number or disturb the ones that are there.
    EXPECT_EQ(PortNumberStore(file).load(), pulled.assignments);
}

namespace {

// What a path is, link not followed: its type and, for a regular file, bytes.
QString whatIsAt(const QString& path)
{
    const QFileInfo info(path);
    // Asked first, because `isFile` and `exists` follow links and would describe the target
    // instead. This way a link that leads nowhere is still reported as a link.
    if (info.isSymLink())
        return QStringLiteral("link to ") + info.symLinkTarget();
    QFile file(path);
    // A FIFO is no regular file and so is never opened here; opening one for reading without a
    // writer would block the test.
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        return QStringLiteral("file: ") + QString::fromLatin1(file.readAll());
    return info.exists() ? QStringLiteral("something") : QStringLiteral("nothing");
}

QString typeOf(const QString& path)
{
    struct stat status {};
    // Unlike `whatIsAt`, `stat` follows links, so this gives the type of what a path leads to, and
    // "nothing" for a broken link.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("nothing");
    return S_ISREG(status.st_mode)    ? QStringLiteral("file")
           : S_ISFIFO(status.st_mode) ? QStringLiteral("fifo")
           : S_ISCHR(status.st_mode)  ? QStringLiteral("char device")
           : S_ISDIR(status.st_mode)  ? QStringLiteral("folder")
                                      : QStringLiteral("other");
}

} // namespace

// Planted in the settings file's place: nothing blocks, nothing is written
// over, one line says why, and the numbers still hold for the run.
TEST(PortNumberStore, aFileThatIsNotTheUsersOwnRegularFileIsLeftAlone)
{
    QTemporaryDir dir;
    // `QTemporaryDir` makes its folder for the owner alone. The other user has to be able to pass
    // through it to reach the folder made for them below.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const auto other = test::OtherUser::find();
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    const QString theirFile = theirs + QStringLiteral("/bench.ini");
    // The other user writes the file, so it belongs to them. Its content is a valid empty [ports]
    // group, which leaves the owner as the only reason to refuse it.
    const bool haveTheirFile = other && other->makeFolder(theirs) &&
                               other->run(QStringLiteral("printf '[ports]\\n' > ") + theirFile);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Planted {
        const char* name;
        QString target;      // what a link leads to; empty: `fifo` itself at the path
        QString targetType;  // the target, untouched, afterwards
        const char* problem; // words of the line
    };
    std::vector<Planted> cases = {
        {"a FIFO", {}, QStringLiteral("fifo"), "is a FIFO"},
        {"a link to a FIFO", fifo, QStringLiteral("fifo"), "is a FIFO"},
        {"a link to a device", QStringLiteral("/dev/null"), QStringLiteral("char device"),
         "character device"},
        {"a link to a folder", dir.path(), QStringLiteral("folder"), "is a folder"},
        {"a link to nothing", dir.filePath(QStringLiteral("gone")), QStringLiteral("nothing"),
         "leads nowhere"},
    };
    // Without a second user the test is marked as failed, but the other cases still run, since
    // `ADD_FAILURE` does not stop it.
    if (haveTheirFile)
        cases.push_back(
            {"a link to another user's file", theirFile, QStringLiteral("file"), "another user"});
    else
        ADD_FAILURE() << "no second user (needs root and setpriv): another user's file untried";

    const SerialDevice board = adapter("/dev/ttyUSB0", "A1");
    const SerialDevice uart = onBoard("/dev/ttyS0");
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.name);
        const QString file = dir.filePath(QString::fromLatin1(planted.name).replace(u' ', u'_'));
        if (planted.target.isEmpty())
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(planted.target, file));
        // For the FIFO itself the type is compared, as `whatIsAt` would only say "something". For
        // a link its target path is compared, which shows a link that was replaced by a file.
        const QString before = planted.target.isEmpty() ? typeOf(file) : whatIsAt(file);
        const QString targetBefore = whatIsAt(planted.target);

        const PortNumberStore store(file);
        // With a FIFO at the path this call would hang if the store opened it and waited for a
        // writer.
        const PortTable first = refreshPortTable(store, {uart});
        const QString notice = store.takeNotice();
        EXPECT_TRUE(notice.startsWith(file)) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QLatin1StringView(planted.problem))) << notice.toStdString();
        // Kept in memory as the file would keep them: the board plugged in
        // later takes the UART's provisional COM1, the UART moves up.
        const PortTable second = refreshPortTable(store, {uart, board});
        EXPECT_EQ(nodesByNumber(second.assignments, second.present),
                  (std::map<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}));
        EXPECT_TRUE(store.takeNotice().isEmpty()) << "one line a run";

        EXPECT_EQ(planted.target.isEmpty() ? typeOf(file) : whatIsAt(file), before);
        if (!planted.target.isEmpty()) {
            // For the link to nothing this must still be "nothing": the store may not create a
            // file through the link.
            EXPECT_EQ(typeOf(planted.target), planted.targetType);
            EXPECT_EQ(whatIsAt(planted.target), targetBefore);
        }
    }
}

TEST(PortNumberStore, aLinkToTheUsersOwnFileIsFollowedAndDroppedLinesLeaveTheFile)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("dotfiles/bench.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(real).path()));
    QFile edited(real);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    // COM2 repeats the identity of COM1 and COM99 is out of range. Both have to go, while COM1 and
    // the group before [ports] stay.
    edited.write("[other]\nkeep=1\n\n[ports]\nCOM1=tty:/dev/ttyS0\nCOM2=tty:/dev/ttyS0\n"
                 "COM99=tty:/dev/ttyS1\n");
    edited.close();
    const QString file = dir.filePath(QStringLiteral("ork7350-bench.ini"));
    ASSERT_TRUE(QFile::link(real, file));

    // Nothing new plugged in: the file is written only to drop what it can't use.
    const PortTable table = refreshPortTable(PortNumberStore(file), {onBoard("/dev/ttyS0")});
    EXPECT_EQ(table.assignments, (PortAssignments{{1, "tty:/dev/ttyS0"}}));
    // The new content has to reach the file behind the link. A save that puts a new file in place
    // of the path would leave a regular file here and the real one unchanged.
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    const QByteArray after = edited.readAll();
    EXPECT_FALSE(after.contains("COM2")) << after.constData();
    EXPECT_FALSE(after.contains("COM99")) << after.constData();
    EXPECT_TRUE(after.contains("keep=1")) << "another group of the file stays";
    EXPECT_TRUE(PortNumberStore(file).takeNotice().isEmpty());
    // The unusable lines are gone after one refresh, so the next start has no reason to write the
    // file again.
    EXPECT_FALSE(PortNumberStore(file).read().needsRewrite);
}
