#include "PieceTree.h"

#include <QRandomGenerator>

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

// Splits the tree before position, whose line feeds before it are given; a piece cut in two
// leaves its second part in spare.
std::pair<Node *, Node *> split(Node *node, qint64 position, qint64 lineFeeds,
                                std::unique_ptr<Node> &spare) noexcept
{
    if (!node)
        return {nullptr, nullptr};
    const qint64 left = unitsOf(node->left);
    if (position <= left) {
        auto [first, second] = split(node->left, position, lineFeeds, spare);
        node->left = second;
        update(node);
        return {first, node};
    }
    const qint64 inPiece = position - left;
    const qint64 lineFeedsInPiece = lineFeeds - lineFeedsOf(node->left);
    if (inPiece >= node->piece.units) {
        auto [first, second] = split(node->right, inPiece - node->piece.units,
                                     lineFeedsInPiece - node->piece.lineFeeds, spare);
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
    node->piece.units = inPiece;
    node->piece.lineFeeds = lineFeedsInPiece;
    Node *right = node->right;
    node->right = nullptr;
    update(node);
    return {node, merge(rest, right)};
}

} // namespace TextModel
