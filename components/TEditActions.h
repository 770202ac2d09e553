#pragma once

#include "TAction.h"

class QLineEdit;
class TMemo;

// A text editor, multi-line or single-line, as the edit actions see it.
class TEditTarget {
public:
    explicit TEditTarget(QWidget *control);

    bool isEditor() const { return m_memo || m_line; }
    bool hasMarkedText() const;
    // Whether the text, without one line break at its very end, has a character.
    bool hasTextBesidesTrailingBreak() const;
    void cut();
    void copy();
    void paste();
    void selectAll();

private:
    TMemo *m_memo;
    QLineEdit *m_line;
};

// The standard edit actions. Each finds its target by itself, the focused text editor of the
// active window, decides by itself whether it is enabled and acts through the editor's own
// clipboard and selection operations.
class TEditAction : public TAction {
    Q_OBJECT
public:
    using TAction::TAction;

    void update() override;

    // The editor that the edit actions act on, or none.
    static QWidget *findTarget();

protected:
    void executeTarget() override;
    virtual bool enabledFor(const TEditTarget &target) = 0;
    virtual void executeOn(TEditTarget &target) = 0;
};

class TEditCut : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;

protected:
    bool enabledFor(const TEditTarget &target) override;
    void executeOn(TEditTarget &target) override;
};

class TEditCopy : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;

protected:
    bool enabledFor(const TEditTarget &target) override;
    void executeOn(TEditTarget &target) override;
};

// Enabled when the system clipboard offers plain text. The clipboard's answer is kept until the
// clipboard reports a change, since asking it can mean a round trip to another program.
class TEditPaste : public TEditAction {
    Q_OBJECT
public:
    TEditPaste(const Design &design, TImageList *images, QObject *owner);

    static inline const QString plainTextType = QStringLiteral("text/plain");

protected:
    bool enabledFor(const TEditTarget &target) override;
    void executeOn(TEditTarget &target) override;

private:
    bool clipboardOffers(const QString &type);

    QString m_askedType;
    bool m_answer = false;
    bool m_answerKnown = false;
};

class TEditSelectAll : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;

protected:
    bool enabledFor(const TEditTarget &target) override;
    void executeOn(TEditTarget &target) override;
};
