// The tree as it stands, beside the picture: its four traversals, a line of
// keys each, and for a screen reader an outline of its nodes (key, height,
// balance, left and right child, nested), kept out of sight.
'use strict';

(function (parts) {
  // A key as --explain writes it: quoted where it has blanks or is empty.
  const shown = (key) => (key === '' || key.includes(' ') ? `'${key}'` : key);

  function traversals(root) {
    const inOrder = [], preOrder = [], postOrder = [], levelOrder = [];
    // By hand, not by recursion: a chain of sorted keys is as deep as the tree is long.
    const stack = [];
    for (let n = root; n !== null || stack.length > 0; n = n.right) {
      for (; n !== null; n = n.left) stack.push(n);
      n = stack.pop();
      inOrder.push(n.key);
    }
    for (const todo = root ? [root] : []; todo.length > 0;) {
      const n = todo.pop();
      preOrder.push(n.key);
      if (n.right) todo.push(n.right);
      if (n.left) todo.push(n.left);
    }
    // Post-order is pre-order with the children swapped, reversed.
    for (const todo = root ? [root] : []; todo.length > 0;) {
      const n = todo.pop();
      postOrder.push(n.key);
      if (n.left) todo.push(n.left);
      if (n.right) todo.push(n.right);
    }
    postOrder.reverse();
    for (let level = root ? [root] : []; level.length > 0;) {
      level.forEach((n) => levelOrder.push(n.key));
      level = level.flatMap((n) => [n.left, n.right].filter((c) => c !== null));
    }
    return { inOrder, preOrder, postOrder, levelOrder };
  }

  const figure = (b) => (b > 0 ? `+${b}` : String(b));

  // One list item per node, its children in a list of their own; by hand,
  // for the depth of a chain.
  function outlineOf(root) {
    const top = document.createElement('ul');
    if (root === null) {
      const empty = document.createElement('li');
      empty.textContent = 'The tree is empty.';
      top.append(empty);
      return top;
    }
    const todo = [{ node: root, into: top, side: 'root' }];
    while (todo.length > 0) {
      const { node, into, side } = todo.pop();
      const item = document.createElement('li');
      into.append(item);
      if (node === null) {
        item.textContent = `${side} child: none`;
        continue;
      }
      item.textContent = `${side === 'root' ? 'root' : side + ' child'}: key ${shown(node.key)}, height ${node.height}, balance ${figure(node.balance)}`;
      if (node.left === null && node.right === null) continue;
      const children = document.createElement('ul');
      item.append(children);
      todo.push({ node: node.right, into: children, side: 'right' });
      todo.push({ node: node.left, into: children, side: 'left' });
    }
    return top;
  }

  parts.treeView = function () {
    const lines = {
      inOrder: document.getElementById('in-order'),
      preOrder: document.getElementById('pre-order'),
      postOrder: document.getElementById('post-order'),
      levelOrder: document.getElementById('level-order'),
    };
    const outline = document.getElementById('outline');
    return {
      show(root) {
        const orders = traversals(root);
        for (const name of Object.keys(lines)) lines[name].textContent = orders[name].map(shown).join(' ');
        outline.replaceChildren(outlineOf(root));
      },
    };
  };
})(window.pageParts = window.pageParts || {});
