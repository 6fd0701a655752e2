#include "OverlayTestSupport.h"

#include "../overlay/CanvasFixture.h"
#include "overlay/PointerToolbarController.h"
#include "overlay/PointerToolbarView.h"
#include "platform/fake/FakePlatform.h"

#include <QTest>

using namespace quillo;

namespace {

// Every button inside `bounds` shrunk by `margin`, none overlapping another.
void checkAllUsable(const QList<QRectF>& rects, const QRectF& bounds, double margin)
{
    const QRectF inner = bounds.adjusted(margin, margin, -margin, -margin);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        QVERIFY2(inner.contains(rects[i]),
                 qPrintable(QStringLiteral("button %1 is cut off").arg(i)));
        for (qsizetype j = i + 1; j < rects.size(); ++j)
            QVERIFY2(!rects[i].intersects(rects[j]), "buttons overlap");
    }
}

int rowCount(const QList<QRectF>& rects)
{
    QList<double> tops;
    for (const QRectF& r : rects)
        if (!tops.contains(r.top()))
            tops.append(r.top());
    return int(tops.size());
}

} // namespace

// The toolbars keep every button on screen however narrow the screen is.
class TestToolbarLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void canvasToolbar_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::newRow("1920 wide: one row") << 1920 << 1;
        QTest::newRow("960 wide (1920 at scale 2): two rows") << 960 << 2;
        QTest::newRow("400 wide: more rows") << 400 << 3;
    }
    void canvasToolbar()
    {
        QFETCH(int, width);
        QFETCH(int, rows);
        CanvasFixture f(QSize(width, 700));
        QList<QRectF> rects;
        for (const ToolbarItem& item : CanvasViewProbe::toolbarItems(*f.canvas))
            rects.append(item.rect);
        QCOMPARE(rowCount(rects), rows);
        checkAllUsable(rects, QRectF(0, 0, width, 700), 24);
        // The last row stands 24 points above the bottom, every row ends 24 from the right,
        // and the order reads on from row to row with "完成" last.
        QCOMPARE(rects.last().bottom(), 700.0 - 24);
        QCOMPARE(rects.last().right(), width - 24.0);
        for (qsizetype i = 1; i < rects.size(); ++i) {
            if (rects[i].top() == rects[i - 1].top())
                QCOMPARE(rects[i].left(), rects[i - 1].right() + 6);
            else
                QCOMPARE(rects[i].top(), rects[i - 1].bottom() + 6);
            if (i + 1 == rects.size() || rects[i + 1].top() != rects[i].top())
                QCOMPARE(rects[i].right(), width - 24.0);
        }
        // A click on the first button still reaches it.
        const QPointF first = rects.first().center();
        const auto& items = CanvasViewProbe::toolbarItems(*f.canvas);
        QCOMPARE(items.first().label, QStringLiteral("1 画笔"));
        CanvasViewProbe::hover(*f.canvas, first);
        QCOMPARE(CanvasViewProbe::hovered(*f.canvas), std::optional<QString>(items.first().label));
    }

    // Screens of different sizes: the canvas spans both, its own corner is on neither.
    void canvasToolbarKeepsToItsScreen()
    {
        CanvasFixture f(QSize(1984, 540));
        const QRect screen(960, 0, 1024, 400);
        f.canvas->setToolbarScreen(screen);
        QList<QRectF> rects;
        for (const ToolbarItem& item : CanvasViewProbe::toolbarItems(*f.canvas))
            rects.append(item.rect);
        checkAllUsable(rects, QRectF(screen), 24);
        QCOMPARE(rects.last().bottom(), 400.0 - 24);
        QCOMPARE(rects.last().right(), 1984.0 - 24);
        // Clicks find the buttons where they are drawn.
        const auto& items = CanvasViewProbe::toolbarItems(*f.canvas);
        CanvasViewProbe::hover(*f.canvas, rects.first().center());
        QCOMPARE(CanvasViewProbe::hovered(*f.canvas), std::optional<QString>(items.first().label));
    }

    void floatingToolbar_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("rows");
        QTest::newRow("1920 wide: one row") << 1920 << 1;
        QTest::newRow("800 wide: two rows") << 800 << 2;
    }
    void floatingToolbar()
    {
        QFETCH(int, screenWidth);
        QFETCH(int, rows);
        PrivateHome home;
        platform::fake::FakePlatform fp;
        CanvasView canvas(QRectF(0, 0, screenWidth, 700), AppConfig{});
        PointerToolbarController controller(&canvas);
        const QRect screens(0, 0, screenWidth, 700);
        controller.showIn(screens);
        const QRect panel = controller.panel()->geometry();
        // Within the screens, 24 points from the right and bottom edges, and from the left.
        QVERIFY2(panel.left() >= 24, qPrintable(QString::number(panel.left())));
        QCOMPARE(panel.right() + 1, screenWidth - 24);
        QCOMPARE(panel.bottom() + 1, 700 - 24);
        PointerToolbarView* view = controller.toolbarView();
        view->rebuildItems(QRectF(view->rect()));
        QList<QRectF> rects;
        for (const auto& item : view->items())
            rects.append(item.rect);
        QCOMPARE(rowCount(rects), rows);
        checkAllUsable(rects, QRectF(view->rect()), 8);
        QCOMPARE(view->items().last().label, QStringLiteral("完成"));
        QCOMPARE(rects.last().right(), view->width() - 8.0);
    }
};

QTEST_MAIN(TestToolbarLayout)
#include "tst_ToolbarLayout.moc"
