# SPDX-License-Identifier: GPL-3.0-or-later
"""A file object that can be written and flushed but not sought, as a pipe is: zipfile writes to it the
way a streaming zip program does, with a data descriptor after each entry's data."""


class Unseekable:
    def __init__(self, f):
        self.f = f

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        self.f.flush()
