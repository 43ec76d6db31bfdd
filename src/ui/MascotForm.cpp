/*
 * Gives each mascot form's outline as distances from the centre at evenly spaced angles. The first
 * call to `radius` fills one table for all forms; later calls only read it. Polygon outlines are
 * searched numerically with a distance function, the others come from formulas.
 */
#include "ui/MascotForm.h"

#include <QPointF>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace MascotForms {

namespace {

using Radii = std::array<double, samples>;

struct RoundedPolygon {
    int corners;
    double vertexRadius;
    double rounding;
};

// Negative inside the polygon, positive outside.
double signedDistance(const std::vector<QPointF>& vertices, QPointF p)
{
    double distance = std::numeric_limits<double>::infinity();
    bool inside = true;
    for (std::size_t j = 0; j < vertices.size(); ++j) {
        const QPointF a = vertices[j];
        const QPointF e = vertices[(j + 1) % vertices.size()] - a;
        const QPointF pa = p - a;
        double t = QPointF::dotProduct(pa, e) / QPointF::dotProduct(e, e);
        // The negated test also catches NaN, which a zero-length edge yields as 0/0.
        if (!(t >= 0)) {
            t = 0;
        } else if (t >= 1) {
            t = 1;
        }
        const QPointF gap = pa - t * e;
        distance = std::min(distance, std::hypot(gap.x(), gap.y()));
        // A negative cross product puts the point outside this edge. That holds only for convex
        // corners listed by rising angle, as `polygonRadius` builds them.
        if (e.x() * pa.y() < pa.x() * e.y()) {
            inside = false;
        }
    }
    return inside ? -distance : distance;
}

double polygonRadius(const RoundedPolygon& shape, double theta)
{
    std::vector<QPointF> vertices;
    for (int j = 0; j < shape.corners; ++j) {
        const double alpha = 2 * std::numbers::pi * j / shape.corners - std::numbers::pi / 2;
        vertices.emplace_back(shape.vertexRadius * std::cos(alpha), shape.vertexRadius * std::sin(alpha));
    }
    // Bisects along the ray: the centre is inside, and 2 is beyond the farthest reach, the
    // triangle's 0.9 + 0.16 = 1.06. Thirty halvings leave a gap of about 2e-9.
    double lo = 0;
    double hi = 2;
    for (int step = 0; step < 30; ++step) {
        const double m = (lo + hi) * 0.5;
        // Accepting points up to `rounding` outside the sharp polygon is what rounds its corners.
        if (signedDistance(vertices, QPointF(m * std::cos(theta), m * std::sin(theta))) < shape.rounding) {
            lo = m;
        } else {
            hi = m;
        }
    }
    return lo;
}

double formRadius(MascotForm form, double theta)
{
    switch (form) {
    case MascotForm::triangle:
        return polygonRadius({3, 0.9, 0.16}, theta);
    case MascotForm::circle:
        return 0.96;
    case MascotForm::squircle:
        return 0.96 / std::pow(std::pow(std::abs(std::cos(theta)), 4) + std::pow(std::abs(std::sin(theta)), 4), 0.25);
    case MascotForm::hexagon:
        return polygonRadius({6, 0.8583419246269048, 0.14}, theta);
    case MascotForm::cloud:
        // Five lobes, as the absolute cosine repeats every 72 degrees: 1.0 at a crest, 0.86 in a
        // notch.
        return 0.86 + 0.14 * std::pow(std::abs(std::cos(2.5 * theta)), 0.6);
    }
    return 0;
}

const std::array<Radii, allCases.size()>& cache()
{
    static const std::array<Radii, allCases.size()> radii = [] {
        std::array<Radii, allCases.size()> all{};
        for (const MascotForm form : allCases) {
            for (int k = 0; k < samples; ++k) {
                const double theta = (double(k) / samples + double(k) / samples) * std::numbers::pi;
                all[std::size_t(raw(form))][std::size_t(k)] = formRadius(form, theta);
            }
        }
        return all;
    }();
    return radii;
}

} // namespace

double radius(MascotForm form, int k)
{
    // Wraps both ways: `%` keeps the minus sign, so adding `samples` turns -1 into the last
    // sample.
    return cache()[std::size_t(raw(form))][std::size_t(((k % samples) + samples) % samples)];
}

} // namespace MascotForms
