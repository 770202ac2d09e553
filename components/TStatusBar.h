#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QSizeGrip;
class TStatusBar;

// One panel of a status bar. Setting a property to the value it already has does nothing, so a
// timer may set the same values again and again without repainting the bar.
class TStatusPanel {
public:
    static constexpr int defaultWidth = 50;

    TStatusPanel(const TStatusPanel &) = delete;
    TStatusPanel &operator=(const TStatusPanel &) = delete;

    int index() const { return m_index; }

    int width() const { return m_width; }
    void setWidth(int width);

    QString text() const { return m_text; }
    void setText(const QString &text);

    // A hidden panel takes no part in the layout.
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

private:
    friend class TStatusPanels;
    TStatusPanel(TStatusBar *bar, int index);

    TStatusBar *m_bar;
    int m_index;
    int m_width = defaultWidth;
    QString m_text;
    bool m_visible = true;
};

// The panels of a status bar, numbered from 0.
class TStatusPanels {
public:
    TStatusPanels(const TStatusPanels &) = delete;
    TStatusPanels &operator=(const TStatusPanels &) = delete;
    ~TStatusPanels();

    TStatusPanel *operator[](int index) const { return m_items.at(size_t(index)).get(); }
    int count() const { return int(m_items.size()); }
    TStatusPanel *add();

private:
    friend class TStatusBar;
    explicit TStatusPanels(TStatusBar *bar);

    TStatusBar *m_bar;
    std::vector<std::unique_ptr<TStatusPanel>> m_items;
};

// A bar of panels laid out from the left, each in a sunken frame with its text, and a size grip
// at the right end that resizes the window the bar is in.
//
// Colours come from the palette: Window fills the bar, WindowText writes the texts, Dark and Light
// shade the frames. Assistive technology sees the bar with one static text child per panel.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultHeight = 19;

    explicit TStatusBar(QWidget *parent = nullptr);
    ~TStatusBar() override;

    TStatusPanels Panels;

    // Where the panel is drawn in the bar's coordinates, frame included; nothing when the panel
    // is hidden or the panels before it already fill the bar.
    std::optional<QRect> panelRect(int index) const;
    // The box inside the panel's frame that its text is drawn and cut off in.
    static QRect textBox(const QRect &panel);

    bool sizeGrip() const { return m_sizeGripEnabled; }
    void setSizeGrip(bool enabled);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TStatusPanel;
    void panelChanged();
    void textChanged(int index, const QString &oldText);
    // How far a text's ink reaches from the start of the text, in the bar's font.
    struct InkSpan {
        int left = 0;
        int right = 0;
    };
    InkSpan inkSpanOf(const QString &text) const;
    // Where a panel's text may be drawn, and where a text of it with that ink is drawn.
    static QRect textClip(const QRect &panel);
    static QRect textArea(const QRect &panel, const InkSpan &span);

    std::vector<std::optional<QRect>> layoutPanels() const;
    void watchWindow();
    void updateSizeGrip();

    QSizeGrip *m_grip;
    QPointer<QWidget> m_watchedWindow;
    bool m_sizeGripEnabled = true;
    // The ink of each panel's text, where known.
    std::vector<std::optional<InkSpan>> m_inkSpans;
};
