/* Deliberately empty: the shared library is made of its _core archive. */
