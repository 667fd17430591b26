"""Failures of a station file, as exceptions with the line and columns at fault."""


class SondrixError(ValueError):
    """A station file that cannot be read: ``line`` (from 1), ``field`` and ``columns``
    (first, last; None when no single field is at fault) and the message."""

    def __init__(self, message, line=None, field=None, columns=None):
        super().__init__(message)
        self.message = message
        self.line = line
        self.field = field
        self.columns = tuple(columns) if columns is not None else None

    def __str__(self):
        if self.line is None:
            return self.message
        return f"line {self.line}: {self.message}"

    def __reduce__(self):
        return (type(self), (self.message, self.line, self.field, self.columns))


class UnknownFormatError(SondrixError):
    """The first line is no station record of the layout."""


class WrongFormatError(SondrixError):
    """A line the conversion stops at: a wrong record, or a field that is no number."""
