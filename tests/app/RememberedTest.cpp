// What is kept between starts, with a settings file in a temporary folder:
// window places, a first place clear of the control window, the file
// dialogs' folders, the Com devices, forgetting it all; and the message
// boxes over the window the user works in. Offscreen.
#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <functional>

#include "app/QtUiPort.h"
#include "app/Remembered.h"
#include "support/ModalAnswer.h"

using kiv::app::Remembered;

using kiv::test::whenDialogOpens;

class RememberedTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_store = std::make_unique<QSettings>(m_dir.filePath("kiv.ini"), QSettings::IniFormat);
        m_store->clear();
    }
    void cleanup() { m_store.reset(); }

    // A window stands where it stood when it was last hidden, the next
    // start included.
    void windowPlacesAreKeptBetweenStarts() {
        QRect was;
        {
            Remembered remembered(*m_store);
            QWidget w;
            remembered.track(&w, "LeaCodeMem");
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.setGeometry(140, 90, 310, 220);
            was = w.geometry();
            w.hide();
        }
        Remembered remembered(*m_store);
        QWidget w;
        remembered.track(&w, "LeaCodeMem");
        w.resize(100, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.geometry(), was);
    }

    // Without a kept place, the control window opens top left and every
    // other window clear of it, inside the screen; one too large for that is
    // made smaller when its size is not fixed.
    void firstPlaceKeepsClearOfTheControlWindow() {
        Remembered remembered(*m_store);
        QWidget control;
        control.setGeometry(200, 100, 330, 370);
        remembered.setControlWindow(&control);
        remembered.track(&control, "Control");
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QCOMPARE(control.frameGeometry().topLeft(), control.screen()->availableGeometry().topLeft());
        QWidget codeMem, debugger;
        const QRect screen = control.screen()->availableGeometry();
        debugger.resize(screen.width(), screen.height() + 200);  // taller than the screen
        codeMem.setFixedSize(300, 250);
        remembered.track(&codeMem, "LeaCodeMem");
        remembered.track(&debugger, "LeaDebug");
        for (QWidget* w : {&codeMem, &debugger}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QVERIFY(!w->frameGeometry().intersects(control.frameGeometry()));
            QVERIFY(screen.contains(w->frameGeometry()));
        }
        QVERIFY(debugger.height() <= screen.height());
    }

    // Each dialog opens in the folder it was last in.
    void fileDialogsOpenInTheirLastFolder() {
        QTemporaryDir spools;
        const QString file = spools.filePath("run.spl");
        std::ofstream(file.toStdString()) << "x";
        Remembered remembered(*m_store);
        whenDialogOpens<QFileDialog>([&](QFileDialog* d) {
            d->selectFile(file);
            static_cast<QDialog*>(d)->accept();  // as the Open button does
        });
        QCOMPARE(remembered.askFile(nullptr, false, "SpoolFile", "Open Spool File", "SpoolFile(*.spl)"), file);
        QString folder, other;
        whenDialogOpens<QFileDialog>([&](QFileDialog* d) {
            folder = d->directory().absolutePath();
            d->reject();
        });
        QCOMPARE(remembered.askFile(nullptr, false, "SpoolFile", "Open Spool File", "SpoolFile(*.spl)"), QString());
        QCOMPARE(folder, QDir(spools.path()).absolutePath());
        // Another dialog keeps its own folder.
        whenDialogOpens<QFileDialog>([&](QFileDialog* d) {
            other = d->directory().absolutePath();
            d->reject();
        });
        remembered.askFile(nullptr, false, "DataImage", "Load Data Image", "DataImage(*.DIM *.dim)");
        QVERIFY(other != folder);
    }

    // A device named for a Com item is kept for it while the device exists;
    // --reset-settings forgets it, with everything else.
    void comDevicesAreKeptUntilForgotten() {
        QTemporaryDir devices;
        const QString dev = devices.filePath("ttyUSB1");
        std::ofstream(dev.toStdString()) << "";
        {
            Remembered remembered(*m_store);
            QCOMPARE(remembered.comPorts({"", dev, "", ""}), (std::array<QString, 4>{"", dev, "", ""}));
        }
        Remembered remembered(*m_store);
        QCOMPARE(remembered.comPorts({}), (std::array<QString, 4>{"", dev, "", ""}));
        remembered.pushFront("ports/other", "/dev/pts/4", 8);
        QFile::remove(dev);  // unplugged: the system's default again, the name stays kept
        QCOMPARE(remembered.comPorts({}), (std::array<QString, 4>{}));
        QCOMPARE(m_store->value("ports/com2").toString(), dev);
        remembered.forget();
        QVERIFY(m_store->allKeys().isEmpty());
        QVERIFY(remembered.list("ports/other").isEmpty());
    }

    // A box opens over the window the user is working in, not over the
    // control window.
    void boxesOpenOverTheActiveWindow() {
        QWidget control, debugger;
        QListWidget log;
        kiv::app::QtUiPort ui;
        ui.attach(&control, &log, nullptr);
        control.show();
        debugger.show();
        debugger.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &debugger);
        QWidget* owner = nullptr;
        whenDialogOpens<QMessageBox>([&](QMessageBox* box) {
            owner = box->parentWidget();
            box->accept();
        });
        ui.message("Set to 'Debug' for active target access");
        QCOMPARE(owner, &debugger);
        control.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &control);
        whenDialogOpens<QMessageBox>([&](QMessageBox* box) {
            owner = box->parentWidget();
            box->button(QMessageBox::No)->click();
        });
        QVERIFY(!ui.askYesNo("Proceed with 'Run'"));
        QCOMPARE(owner, &control);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_store;
};

QTEST_MAIN(RememberedTest)
#include "RememberedTest.moc"
