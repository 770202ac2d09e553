#include "PieceTree.h"

#include <QRandomGenerator>

#include <cmath>

namespace TextModel {

Node::Node(const Piece &piece)
    : piece(piece)
    , priority(QRandomGenerator::global()->generate())
    , units(piece.units)
    , lineFeeds(piece.lineFeeds)
{}

void update(Node *node)
{
    node->units = node->piece.units + unitsOf(node->left) + unitsOf(node->right);
    node->lineFeeds = node->piece.lineFeeds + lineFeedsOf(node->left) + lineFeedsOf(node->right);
}

void destroy(Node *node)
{
    if (!node)
        return;
    destroy(node->left);
    destroy(node->right);
    delete node;
}

Node *merge(Node *left, Node *right) noexcept
{
    if (!left)
        return right;
    if (!right)
        return left;
    if (left->priority > right->priority) {
        left->right = merge(left->right, right);
        update(left);
        return left;
    }
    right->left = merge(left, right->left);
    update(right);
    return right;
}

namespace {

// Splits as split() does, but leaves the second part of a piece cut in two out of both trees, in
// cutHalf: that node's priority is new, so only a merge puts it where heap order wants it.
std::pair<Node *, Node *> splitApart(Node *node, qint64 position, qint64 lineFeeds,
                                     std::unique_ptr<Node> &spare, Node *&cutHalf) noexcept
{
    if (!node)
        return {nullptr, nullptr};
    const qint64 left = unitsOf(node->left);
    if (position <= left) {
        auto [first, second] = splitApart(node->left, position, lineFeeds, spare, cutHalf);
        node->left = second;
        update(node);
        return {first, node};
    }
    const qint64 inPiece = position - left;
    const qint64 lineFeedsInPiece = lineFeeds - lineFeedsOf(node->left);
    if (inPiece >= node->piece.units) {
        auto [first, second] = splitApart(node->right, inPiece - node->piece.units,
                                          lineFeedsInPiece - node->piece.lineFeeds, spare, cutHalf);
        node->right = first;
        update(node);
        return {node, second};
    }
    Node *rest = spare.release();
    rest->piece = node->piece;
    rest->piece.offset += inPiece;
    rest->piece.units -= inPiece;
    rest->piece.lineFeeds -= lineFeedsInPiece;
    update(rest);
    cutHalf = rest;
    node->piece.units = inPiece;
    node->piece.lineFeeds = lineFeedsInPiece;
    Node *right = node->right;
    node->right = nullptr;
    update(node);
    return {node, right};
}

} // namespace

std::pair<Node *, Node *> split(Node *node, qint64 position, qint64 lineFeeds,
                                std::unique_ptr<Node> &spare) noexcept
{
    Node *cutHalf = nullptr;
    auto [first, second] = splitApart(node, position, lineFeeds, spare, cutHalf);
    return {first, merge(cutHalf, second)};
}

namespace {

// The expected depth of a treap of n nodes is about 4.3 ln n = 3 log2 n; its spread is a few
// levels, so this bound holds for every tree that random priorities give, and fails for one that
// merges as a list or copies priorities down.
qint64 depthBound(qint64 nodes)
{
    constexpr qint64 spareLevels = 8;
    return spareLevels + qint64(3 * std::log2(double(nodes) + 1));
}

// Adds the nodes beneath node to shape and returns the depth of its subtree.
qint64 survey(const Node *node, TreeShape &shape)
{
    if (!node)
        return 0;
    ++shape.nodes;
    const qint64 depth = 1 + std::max(survey(node->left, shape), survey(node->right, shape));
    auto note = [&shape](const QString &fault) {
        if (shape.fault.isEmpty())
            shape.fault = fault;
    };
    const Piece &piece = node->piece;
    if (piece.units <= 0 || piece.lineFeeds < 0 || piece.lineFeeds > piece.units)
        note(QStringLiteral("a piece of %1 units and %2 line feeds")
                 .arg(piece.units)
                 .arg(piece.lineFeeds));
    if (node->units != piece.units + unitsOf(node->left) + unitsOf(node->right) ||
        node->lineFeeds != piece.lineFeeds + lineFeedsOf(node->left) + lineFeedsOf(node->right))
        note(QStringLiteral("a node counting %1 units and %2 line feeds that are not its own and "
                            "its children's")
                 .arg(node->units)
                 .arg(node->lineFeeds));
    for (const Node *child : {node->left, node->right}) {
        if (child && child->priority > node->priority) {
            ++shape.outOfHeapOrder;
            note(QStringLiteral("a node of priority %1 under one of %2")
                     .arg(child->priority)
                     .arg(node->priority));
        }
    }
    return depth;
}

} // namespace

TreeShape shapeOf(const Node *root)
{
    TreeShape shape;
    shape.depth = survey(root, shape);
    if (shape.fault.isEmpty() && shape.depth > depthBound(shape.nodes))
        shape.fault =
            QStringLiteral("a depth of %1 for %2 nodes").arg(shape.depth).arg(shape.nodes);
    return shape;
}

} // namespace TextModel
