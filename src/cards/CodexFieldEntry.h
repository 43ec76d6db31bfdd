#pragma once

#include "ui/ScrolledStack.h"

#include <QWidget>

#include <functional>

// One field of a Codex request's long list (a form's field, a question), built only when it comes near
// the view: a request may carry any number of them. What the user answered lives in the card, not here.
class CodexFieldEntry final : public ScrolledStack::Entry {
public:
    // The field's widget, which brings its controls in line with the card's answers and whether it can answer.
    class Box final : public QWidget {
    public:
        std::function<void(bool open)> sync;
        // A question's line over its options, and how a copy of it is made to stand over the list's top
        // once the line has scrolled out; none for a form's field.
        QWidget* heading = nullptr;
        std::function<QWidget*()> copyHeading;
    };

    enum class Height {
        fixed,
        grows,  // it holds an answer field that grows as its text wraps
    };

    CodexFieldEntry(std::function<Box*()> build, std::function<int(int)> estimate, Height height = Height::fixed)
        : m_build(std::move(build)), m_estimate(std::move(estimate)), m_height(height)
    {
    }
    [[nodiscard]] QWidget* build(QWidget* parent) const override
    {
        Box* box = m_build();
        box->setParent(parent);
        return box;
    }
    [[nodiscard]] int estimate(int width) const override { return m_estimate(width); }
    [[nodiscard]] bool resizesItself() const override { return m_height == Height::grows; }

private:
    std::function<Box*()> m_build;
    std::function<int(int)> m_estimate;
    Height m_height;
};
