# The programs' version, as --version gives it: the terminal's build and the
# page's both take it from here.
set(TREE_VERSION 1.0.0)
