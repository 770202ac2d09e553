#include "TApplication.h"

#include "Exceptions.h"
#include "KeyClaim.h"

#include <QAbstractEventDispatcher>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScreen>
#include <QToolTip>

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

namespace {

const QColor hintColor(0xFF, 0xFF, 0xE1);
constexpr qreal defaultScreenShare = 0.75;

// The platform's tooltip timing: shown after the pointer has rested half a second. The toolkit's
// own keyboard mode of the menu bar stays off: after Esc has closed a menu opened with the mouse,
// it would keep the keyboard in the bar, where typing is lost and the next Esc ends the program.
class TStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        constexpr int wakeUpDelayMs = 500;
        switch (hint) {
        case SH_ToolTip_WakeUpDelay:
            return wakeUpDelayMs;
        case SH_MenuBar_AltKeyNavigation:
            return false;
        default:
            return QProxyStyle::styleHint(hint, option, widget, data);
        }
    }
};

QString failureMessage(std::exception_ptr failure, bool *silent = nullptr)
{
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort &) {
        if (silent)
            *silent = true;
        return {};
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

QString demangled(const char *name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && text ? text.get() : name);
}

struct FailureOrigin {
    QString className;
    const void *address = nullptr;
};

FailureOrigin failureOrigin(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception &e) {
        return {QString::fromLatin1(e.className()), e.raisedAt()};
    } catch (const std::exception &e) {
        return {demangled(typeid(e).name()), nullptr};
    } catch (...) {
        return {QStringLiteral("Exception"), nullptr};
    }
}

// Keys typed in a file dialog, or in a box the dialog opened, are the dialog's: Esc cancels it,
// as its users expect.
bool keysStayInWindow(const QWidget *widget)
{
    for (const QWidget *window = widget->window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (qobject_cast<const QFileDialog *>(window))
            return true;
    }
    return false;
}

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    setStyle(new TStyle);
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, hintColor);
    hints.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(hints);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] {
                if (!m_busySinceIdle)
                    return;
                m_busySinceIdle = false;
                guard([this] { emit idle(); });
            });
}

TApplication::~TApplication() = default;

TApplication *TApplication::instance()
{
    return static_cast<TApplication *>(QCoreApplication::instance());
}

void TApplication::setTitle(const QString &title)
{
    // Not the display name: the toolkit would add that to every window's caption.
    m_title = title;
    setApplicationName(title);
}

void TApplication::own(QWidget *form)
{
    // Windows destroyed meanwhile, such as closed document windows, leave the list here.
    m_ownedForms.erase(
        std::remove_if(m_ownedForms.begin(), m_ownedForms.end(),
                       [](const QPointer<QWidget> &owned) { return owned.isNull(); }),
        m_ownedForms.end());
    if (std::find(m_ownedForms.begin(), m_ownedForms.end(), form) == m_ownedForms.end())
        m_ownedForms.emplace_back(form);
}

bool TApplication::owns(const QWidget *form) const
{
    return form && std::find(m_ownedForms.begin(), m_ownedForms.end(), form) != m_ownedForms.end();
}

void TApplication::destroyOwnedForms()
{
    while (!m_ownedForms.empty()) {
        QPointer<QWidget> form = m_ownedForms.back();
        m_ownedForms.pop_back();
        delete form.data();
    }
}

void TApplication::run()
{
    if (m_terminated)
        return;
    if (m_mainForm) {
        // The window system places the main window; its size is a share of the screen, not the
        // size it was designed at.
        if (!m_mainForm->testAttribute(Qt::WA_Resized) && m_mainForm->screen())
            m_mainForm->resize(m_mainForm->screen()->availableSize() * defaultScreenShare);
        m_mainForm->show();
    }
    exec();
}

void TApplication::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    quit();
}

QString TApplication::messageWithFullStop(const QString &message)
{
    constexpr char16_t fullStop = u'.';
    if (!message.isEmpty() && message.back().unicode() > fullStop)
        return message + QChar(fullStop);
    return message;
}

void TApplication::handleException(std::exception_ptr failure)
{
    bool silent = false;
    const QString message = failureMessage(failure, &silent);
    if (silent || m_terminated)
        return;
    showError(messageWithFullStop(message));
}

void TApplication::showError(const QString &text)
{
    // One box at a time: the clock keeps ticking under a box, and a handler that fails on every
    // tick would otherwise stack a box and an event loop each time. What fails meanwhile is shown
    // after the box, each message once.
    if (m_errorBoxOpen) {
        if (text != m_errorOnScreen && !m_pendingErrors.contains(text))
            m_pendingErrors.append(text);
        return;
    }
    m_errorBoxOpen = true;
    const auto closed = qScopeGuard([this] {
        m_errorBoxOpen = false;
        m_pendingErrors.clear();
    });
    m_errorOnScreen = text;
    for (;;) {
        showErrorBox(m_errorOnScreen);
        if (m_pendingErrors.isEmpty() || m_terminated)
            return;
        m_errorOnScreen = m_pendingErrors.takeFirst();
    }
}

void TApplication::showErrorBox(const QString &text)
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWidget *grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();
    QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok, activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void TApplication::guard(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        instance()->handleException(std::current_exception());
    }
}

void TApplication::setKeyHandler(QObject *owner, KeyHandler handler)
{
    m_keyHandlerOwner = owner;
    m_keyHandler = std::move(handler);
}

// A message box names files, and a file's name may look like markup: every box shows its text as
// it is, also the boxes of Qt's own file dialog, such as its question before it deletes a file.
void TApplication::showAsPlainText(QObject *widget)
{
    if (auto *box = qobject_cast<QMessageBox *>(widget))
        box->setTextFormat(Qt::PlainText);
}

bool TApplication::routeKey(QObject *receiver, QEvent *event)
{
    auto *control = qobject_cast<QWidget *>(receiver);
    if (!control || !m_keyHandlerOwner || activePopupWidget() || keysStayInWindow(control))
        return false;
    // The toolkit's own shortcut map never sees keys in our windows: the key handler decides,
    // from every window, also while a modal dialog is open.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    const auto &key = *static_cast<QKeyEvent *>(event);
    if (controlClaimsKey(control, key))
        return false;
    return m_keyHandler(key);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::Timer)
        m_busySinceIdle = true;
    if (event->type() == QEvent::Polish)
        showAsPlainText(receiver);
    try {
        const bool isKey =
            event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (isKey && routeKey(receiver, event))
            return true;
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
        return false;
    }
}

QString startupFailureText(std::exception_ptr failure)
{
    const FailureOrigin origin = failureOrigin(failure);
    QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    quintptr offset = 0;
    Dl_info info{};
    if (origin.address && dladdr(origin.address, &info) && info.dli_fname) {
        module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
        offset =
            reinterpret_cast<quintptr>(origin.address) - reinterpret_cast<quintptr>(info.dli_fbase);
    }
    const QString address =
        QStringLiteral("%1").arg(offset, int(sizeof(void *) * 2), 16, QLatin1Char('0')).toUpper();
    QString message = failureMessage(failure);
    if (!message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(origin.className, module, address, message);
}

int reportStartupFailure(std::exception_ptr failure)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    startupFailureText(failure), QMessageBox::Ok);
    box.exec();
    return EXIT_FAILURE;
}
