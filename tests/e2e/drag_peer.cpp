// Another program on the same X server for drags to and from the editor: a small window at a
// given place that takes drops or starts drags and prints a line for each, until it is ended.
// Usage: drag_peer drop <x> <y>         prints "<action>|<plain text>|<types offered>" of a drop
//        drag_peer drag <x> <y> <text>  a press and drag in it carries <text> as plain text;
//                                       prints the action the drop took
// Line breaks are printed as <LF>, carriage returns as <CR>, so that each report is one line.
// It never ends itself, the caller ends it: a drop target fetches the text after the drag has
// ended at the source, so the source has to stay to serve it.
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

// The peer's windows are this big: room to aim at, little of the editor covered.
constexpr int peerSide = 200;

QString actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return QStringLiteral("copy");
    case Qt::MoveAction:
        return QStringLiteral("move");
    case Qt::LinkAction:
        return QStringLiteral("link");
    default:
        return QStringLiteral("none");
    }
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("<LF>"))
        .replace(QLatin1Char('\r'), QLatin1String("<CR>"));
}

void report(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

class DropTarget : public QWidget {
public:
    DropTarget()
    {
        setWindowTitle(QStringLiteral("Drop target"));
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasText())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        event->acceptProposedAction();
        const QMimeData *data = event->mimeData();
        report(actionName(event->dropAction()) + QLatin1Char('|') + oneLine(data->text()) +
               QLatin1Char('|') + data->formats().join(QLatin1Char(' ')));
    }
};

class DragSource : public QWidget {
public:
    explicit DragSource(const QString &text)
        : m_text(text)
    {
        setWindowTitle(QStringLiteral("Drag source"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressedAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressedAt || (event->position().toPoint() - *m_pressedAt).manhattanLength() <
                                QApplication::startDragDistance())
            return;
        m_pressedAt.reset();
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setText(m_text);
        drag->setMimeData(data);
        report(actionName(drag->exec(Qt::CopyAction | Qt::MoveAction)));
    }

private:
    QString m_text;
    std::optional<QPoint> m_pressedAt;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool drop = arguments.size() == 4 && arguments.at(1) == QLatin1String("drop");
    const bool drag = arguments.size() == 5 && arguments.at(1) == QLatin1String("drag");
    if (!drop && !drag) {
        QTextStream(stderr) << "usage: drag_peer drop <x> <y> | drag <x> <y> <text>" << Qt::endl;
        return 2;
    }
    std::unique_ptr<QWidget> window;
    if (drop)
        window = std::make_unique<DropTarget>();
    else
        window = std::make_unique<DragSource>(arguments.at(4));
    window->setGeometry(arguments.at(2).toInt(), arguments.at(3).toInt(), peerSide, peerSide);
    window->show();
    return QApplication::exec();
}
