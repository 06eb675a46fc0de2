// The floor of bench_category_tap: a bare Qt window whose label shows a new
// number at every press, measured the same way as the kiosk's taps.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

class CFloorLabel final : public QLabel {
public:
    CFloorLabel() : QLabel(QStringLiteral("0"))
    {
        setAlignment(Qt::AlignCenter);
        QFont f = font();
        f.setPointSize(48);
        setFont(f);
        setAccessibleName(QStringLiteral("floor"));
    }

protected:
    void mousePressEvent(QMouseEvent*) override { setText(QString::number(++m_nTaps)); }

private:
    int m_nTaps = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CFloorLabel label;
    label.setGeometry(0, 0, 1920, 1080);
    label.show();
    return app.exec();
}
