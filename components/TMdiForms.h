#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

class QMdiArea;
class TMdiChildForm;

// What a child window's close handler may decide.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A multiple-document frame: its workspace holds the child windows, and it keeps the list of
// children, in which a closed child counts until it has been destroyed.
class TMdiFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit TMdiFrame(QWidget *parent = nullptr);
    ~TMdiFrame() override;

    // The frame that new child windows join, if one exists.
    static TMdiFrame *current();

    QMdiArea *workspace() const { return m_workspace; }
    int mdiChildCount() const { return int(m_children.size()); }
    TMdiChildForm *mdiChild(int index) const { return m_children.value(index); }
    TMdiChildForm *activeMdiChild() const;

protected:
    void setWorkspace(QMdiArea *workspace) { m_workspace = workspace; }

private:
    friend class TMdiChildForm;
    QMdiArea *m_workspace = nullptr;
    QList<TMdiChildForm *> m_children;
};

// A child window of the current frame's workspace. Closing it asks formClose() for the close
// action; the default for a child is to minimise it.
class TMdiChildForm : public QMdiSubWindow {
    Q_OBJECT
public:
    TMdiChildForm();
    ~TMdiChildForm() override;

    static constexpr QSize designedSize{265, 207};
    static constexpr int cascadeStep = 10;

    // The caption exactly as given; the title bar shows it without the toolkit's placeholders.
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // A child window cannot be hidden; closing destroys it instead.
    void Hide();

    // Where a new child window opens, given how many there are with it and the workspace's size.
    static QPoint placement(int childCount, QSize workspace);

protected:
    // Joins the frame's workspace, places the window by the cascade rule (or maximised beside a
    // maximised sibling), makes the control the active one and shows the window.
    void showInWorkspace(QWidget *content, QWidget *activeControl);
    virtual void formClose(TCloseAction &action);
    void closeEvent(QCloseEvent *event) override;
    // The toolkit runs the shortcuts its system menu shows only while that menu is open; here a
    // key that the window's controls and the main window's menu leave runs the item showing it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<TMdiFrame> m_frame;
    QString m_caption;
};
