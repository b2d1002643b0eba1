// `ports` describes an on-board port from sysfs when Qt has no words for it.
#include "ctl/portlisting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace ork::ctl;

// A sysfs tree with one tty: its UART type and the chain of devices from
// the tty up to the one whose driver serves it, each with its driver.
void addTty(const QString& root, const QString& tty, const char* type,
            const QList<std::pair<QString, QString>>& devicesAndDrivers)
{
    QDir().mkpath(root + QStringLiteral("/class/tty/") + tty);
    QFile typeFile(root + QStringLiteral("/class/tty/") + tty + QStringLiteral("/type"));
    ASSERT_TRUE(typeFile.open(QIODevice::WriteOnly));
    typeFile.write(type);
    typeFile.close();
    QString path = root + QStringLiteral("/devices");
    for (const auto& [device, driver] : devicesAndDrivers) {
        path += QLatin1Char('/') + device;
        QDir().mkpath(path);
        if (driver.isEmpty())
            continue;
        const QString target = root + QStringLiteral("/bus/") + driver;
        QDir().mkpath(target);
        ASSERT_TRUE(QFile::link(target, path + QStringLiteral("/driver")));
    }
    ASSERT_TRUE(
        QFile::link(path, root + QStringLiteral("/class/tty/") + tty + QStringLiteral("/device")));
}

TEST(PortsListing, DescribesAnOnBoardPortByItsUartAndDriver)
{
    QTemporaryDir sysfs;
    // A kernel with the serial core's own devices between the tty and its port.
    addTty(sysfs.path(), u"ttyS0"_qs, "4\n",
           {{u"pnp0"_qs, {}},
            {u"00:00"_qs, u"pnp/drivers/serial"_qs},
            {u"00:00:0"_qs, u"serial-base/drivers/ctrl"_qs},
            {u"00:00:0.0"_qs, u"serial-base/drivers/port"_qs}});
    // An older one, the tty right below the platform device; and a port
    // where no UART answered.
    addTty(sysfs.path(), u"ttyS1"_qs, "3\n",
           {{u"platform"_qs, {}}, {u"serial8250"_qs, u"platform/drivers/serial8250"_qs}});
    addTty(sysfs.path(), u"ttyS2"_qs, "0\n",
           {{u"platform2"_qs, {}}, {u"serial8250"_qs, u"platform/drivers/serial8250"_qs}});

    ork::PortTable table;
    for (const char* node : {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyACM0"}) {
        ork::SerialDevice device;
        device.node = QLatin1String(node);
        device.identity = QStringLiteral("tty:") + device.node;
        device.onUsb = device.node.contains(u"ACM");
        if (device.onUsb)
            device.description = u"CDC device"_qs;
        table.present << device;
    }
    const QString text = portsListing(table, OutputFormat(false), sysfs.path());
    for (const char* expected : {"/dev/ttyS0    on-board UART 16550A, kernel driver serial\n",
                                 "/dev/ttyS1    on-board UART 16550, kernel driver serial8250\n",
                                 "/dev/ttyS2    on-board serial port, no UART found there, kernel "
                                 "driver serial8250\n",
                                 "/dev/ttyACM0  CDC device\n"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << text.toStdString();
}

} // namespace
