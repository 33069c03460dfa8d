/*
 * Wraps a QTabWidget as a form control whose child pages become tabs. Pages that arrive while the
 * layout loads are collected in m_pages, and Loaded() then gives them their tabs and brings the
 * named page to the front. A page reaches back through its parent to keep its tab's text in step
 * with its caption.
 */
#pragma once

// The tab control (TPageControl) and its pages (TTabSheet).

#include "platform/forms/control.h"

#include <vector>

class QTabWidget;

namespace platform {

class TTabSheet;

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    const char* ClassName() const override { return "TPageControl"; }

    int PageCount() const { return int(m_pages.size()); }
    // The index is not checked: it must lie from 0 to PageCount() - 1.
    TTabSheet* Pages(int index) const { return m_pages[std::size_t(index)]; }
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    QTabWidget* TabWidget() const;
    bool CanFocus() const override { return Visible(); }
    void SetFocus();

    bool ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader) override;
    void Loaded() override;

protected:
    void InsertChild(TControl* control) override;
    void RemoveChild(TControl* control) override;

private:
    std::vector<TTabSheet*> m_pages;
    // Held as a name until Loaded(), which looks the page up through the owner and throws if it is
    // not a page of this control.
    QString m_activePageName;
    bool m_loaded = false;
};

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    const char* ClassName() const override { return "TTabSheet"; }

    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TPageControl* PageControl() const;

    void SetParent(TWinControl* parent) override;
    // A page fills its tab control's page area; stored bounds are not applied.
    void SetBounds(int left, int top, int width, int height) override;
    bool ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader) override;
    void Loaded() override;

protected:
    QColor ClientBackground() const override;

private:
    QString m_caption;
};

} // namespace platform
