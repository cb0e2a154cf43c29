/*
 * Checks that a presentation anchor reader tracks the top-level window of whatever widget holds
 * it. It reports the window when reparented and emits anchorChanged only when that window actually
 * changes. It also follows an ancestor moved to another window, exposes the native window once
 * shown, and takes no space in a layout.
 */
#include "QuorixUI/PresentationAnchorReader.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The reader reports the top-level window it is in, each new one in order, and none when it leaves.
class tst_PresentationAnchorReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsItsWindow();
    void followsAnAncestorsMove();
    void showsNothing();
};

void tst_PresentationAnchorReader::followsItsWindow()
{
    QWidget first;
    QWidget second;
    auto *pane = new QWidget(&first);
    PresentationAnchorReader reader;
    QSignalSpy changes(&reader, &PresentationAnchorReader::anchorChanged);
    QCOMPARE(reader.anchor(), nullptr);

    reader.setParent(pane);
    QCOMPARE(reader.anchor(), &first);
    // Another place in the same window reports nothing.
    reader.setParent(&first);
    reader.setParent(&second);
    QCOMPARE(reader.anchor(), &second);
    reader.setParent(nullptr);
    QCOMPARE(reader.anchor(), nullptr);

    // Four reparentings give three changes: null to first, a silent move within first, then
    // second, then null.
    QCOMPARE(changes.size(), 3);
    QCOMPARE(changes.at(0).at(0).value<QWidget *>(), &first);
    QCOMPARE(changes.at(1).at(0).value<QWidget *>(), &second);
    QCOMPARE(changes.at(2).at(0).value<QWidget *>(), nullptr);
}

void tst_PresentationAnchorReader::followsAnAncestorsMove()
{
    QWidget first;
    QWidget second;
    auto *pane = new QWidget(&first);
    auto *reader = new PresentationAnchorReader(pane);
    QCOMPARE(reader->anchor(), &first);
    QSignalSpy changes(reader, &PresentationAnchorReader::anchorChanged);
    // Moving the pane rather than the reader must still update the anchor to the new top-level
    // window.
    pane->setParent(&second);
    QCOMPARE(reader->anchor(), &second);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    // windowHandle is compared after exposure, when the native window has been created.
    QCOMPARE(reader->anchorWindow(), second.windowHandle());
    QCOMPARE(changes.size(), 1);
}

void tst_PresentationAnchorReader::showsNothing()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *reader = new PresentationAnchorReader;
    layout->addWidget(reader);
    // A zero size hint and a zero size mean the reader takes no room in the layout, yet it still
    // reports its window.
    QCOMPARE(reader->sizeHint(), QSize(0, 0));
    QCOMPARE(reader->size(), QSize(0, 0));
    QCOMPARE(reader->anchor(), &window);
}

QTEST_MAIN(tst_PresentationAnchorReader)
#include "tst_PresentationAnchorReader.moc"
