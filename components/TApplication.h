#pragma once

#include <QApplication>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

class QKeyEvent;

// The application object: owns every window, runs every event under the error handler, offers
// keys the focused control does not claim to one handler (the main window's menu), and tells the
// idle moments after events other than timer ticks.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    static TApplication *instance();

    void setTitle(const QString &title);
    QString title() const { return m_title; }

    // Creates a window owned by the application, constructed from the given arguments; the first
    // one created becomes the main window once its construction is complete.
    template <class Form, class... Arguments> Form *createForm(Arguments &&...arguments)
    {
        auto *form = new Form(std::forward<Arguments>(arguments)...);
        own(form);
        if (!m_mainForm)
            m_mainForm = form;
        return form;
    }
    // Takes ownership of a window; owning it twice is harmless.
    void own(QWidget *form);
    bool owns(const QWidget *form) const;
    QWidget *mainForm() const { return m_mainForm; }
    // Destroys every owned window that still exists, the most recently created first.
    void destroyOwnedForms();

    // Shows the main window and runs the event loop until terminate() is called.
    void run();
    void terminate();
    bool terminated() const { return m_terminated; }

    // The one channel through which failures reach the user.
    void handleException(std::exception_ptr failure);
    static QString messageWithFullStop(const QString &message);

    // Runs a piece of work under the error handler; for handlers connected to signals, so that a
    // failure never unwinds through the toolkit.
    static void guard(const std::function<void()> &work);

    // The handler offered every key that the focused control does not claim, from every window
    // but the file dialogs; it tells whether it took the key. It goes with its owner.
    using KeyHandler = std::function<bool(const QKeyEvent &key)>;
    void setKeyHandler(QObject *owner, KeyHandler handler);

    bool notify(QObject *receiver, QEvent *event) override;

signals:
    // The application is about to wait for events after handling some that were not timer ticks.
    void idle();

private:
    bool routeKey(QObject *receiver, QEvent *event);
    static void showAsPlainText(QObject *widget);
    void showError(const QString &text);
    void showErrorBox(const QString &text);

    QString m_title;
    QPointer<QWidget> m_mainForm;
    std::vector<QPointer<QWidget>> m_ownedForms;
    QPointer<QObject> m_keyHandlerOwner;
    KeyHandler m_keyHandler;
    bool m_terminated = false;
    bool m_busySinceIdle = false;
    // The error box on screen, if any, and the failures raised while it is open, to be shown
    // after it.
    bool m_errorBoxOpen = false;
    QString m_errorOnScreen;
    QStringList m_pendingErrors;
};

// Reports a failure that escaped before the event loop started, the way the system would, and
// gives the exit code for it.
int reportStartupFailure(std::exception_ptr failure);
QString startupFailureText(std::exception_ptr failure);
