/*
 * Checks the scanner router's observable state. A fresh router holds no selection, path or sheet,
 * and each setter emits its change signal only when the stored value actually differs. Selection
 * writes are tested as a table of from/to pairs. Opening the same item twice selects it once.
 * Routes compare and hash equal whenever their items share an identifier, even when their other
 * fields differ.
 */
#include "PXWindowFixture.h"

#include "Pexora/ui/ScannerRouter.h"

#include <QSignalSpy>
#include <QTest>

// The router's observation contract: a write notifies exactly when it changes the value.
class tst_ScannerRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A router built by default must report an empty optional selection, an empty path and no
    // sheet before any write.
    void startsEmpty()
    {
        ScannerRouter router;
        QVERIFY(!router.selection());
        QVERIFY(router.path().isEmpty());
        QVERIFY(!router.sheet());
    }

    void selectionNotifiesOnlyOnChange_data()
    {
        QTest::addColumn<std::optional<QString>>("from");
        QTest::addColumn<std::optional<QString>>("to");
        QTest::addColumn<int>("notifications");
        const std::optional<QString> none;
        const std::optional<QString> a = QStringLiteral("mac:AA");
        const std::optional<QString> b = QStringLiteral("mac:BB");
        // Only rows where from and to differ expect a notification: none to none and a to a give
        // 0, while a to b or a to none give 1.
        QTest::newRow("none to none") << none << none << 0;
        QTest::newRow("none to id") << none << a << 1;
        QTest::newRow("id to same id") << a << a << 0;
        QTest::newRow("id to other id") << a << b << 1;
        QTest::newRow("id to none") << a << none << 1;
    }

    void selectionNotifiesOnlyOnChange()
    {
        QFETCH(std::optional<QString>, from);
        QFETCH(std::optional<QString>, to);
        QFETCH(int, notifications);
        ScannerRouter router;
        router.setSelection(from);
        // The spy is made after the first write, so any signal from that write is not counted and
        // only the second write is measured.
        QSignalSpy spy(&router, &ScannerRouter::selectionChanged);
        router.setSelection(to);
        QCOMPARE(spy.size(), notifications);
        // The stored value must equal the target whether or not a signal fired.
        QCOMPARE(router.selection(), to);
    }

    void openSelectsTheRowOnce()
    {
        ScannerRouter router;
        QSignalSpy spy(&router, &ScannerRouter::selectionChanged);
        const PXScannerItemPtr item = PXWindowFixture::item(QStringLiteral("mac:AA"));
        router.open(item, QStringLiteral("mac:AA"));
        // The second open with the same identifier finds the row already selected, so the spy
        // total stays at one.
        router.open(item, QStringLiteral("mac:AA"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(router.selection(), std::optional<QString>(QStringLiteral("mac:AA")));
    }

    void routesCompareAndHashByItemIdentifier()
    {
        // a and b share an identifier but differ in classification, the numeric field and the
        // label, so equality and hashing must look only at the identifier.
        const ScannerRoute a{PXWindowFixture::item(QStringLiteral("network:10.0.0.5"), PXDeviceClassification::other, 0,
                                                   QStringLiteral("Printer"))};
        const ScannerRoute b{PXWindowFixture::item(QStringLiteral("network:10.0.0.5"),
                                                   PXDeviceClassification::confirmedCamera, 90, QStringLiteral("Camera"))};
        const ScannerRoute c{PXWindowFixture::item(QStringLiteral("network:10.0.0.6"))};
        QVERIFY(a == b);
        // Both sides use the same seed of 7, so equal hashes follow from equal keys.
        QCOMPARE(qHash(a, 7), qHash(b, 7));
        QVERIFY(!(a == c));
        QCOMPARE(ScannerSheets::identifier(ScannerSheet::account), QStringLiteral("account"));
    }

    void pathAndSheetNotifyOnlyOnChange()
    {
        ScannerRouter router;
        QSignalSpy sheet(&router, &ScannerRouter::sheetChanged);
        QSignalSpy path(&router, &ScannerRouter::pathChanged);
        router.setSheet(ScannerSheet::account);
        router.setSheet(ScannerSheet::account);
        router.setSheet(std::nullopt);
        // Setting account twice and then clearing gives two signals: the repeat is silent and the
        // clear counts as a change.
        QCOMPARE(sheet.size(), 2);
        const ScannerRoute r{PXWindowFixture::item(QStringLiteral("x"))};
        router.setPath({r});
        // This route has the same identifier "x" with a different classification, so the path
        // compares equal and pathChanged stays at one.
        router.setPath({ScannerRoute{PXWindowFixture::item(QStringLiteral("x"), PXDeviceClassification::other)}});
        QCOMPARE(path.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ScannerRouter)
#include "tst_ScannerRouter.moc"
