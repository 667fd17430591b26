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


class FieldNoticeWarning(UserWarning):
    """Fields whose blanks after their digits were read as zeros (``12 `` as 120), as a
    conversion reads them and counts them; ``strict_fields=True`` refuses them instead."""

    def __init__(self, count):
        super().__init__(f"{count:,} field{'s' if count != 1 else ''} with blanks after "
                         f"{'their' if count != 1 else 'its'} digits, read as zeros")
        self.count = count


class UnknownFormatError(SondrixError):
    """The first line is no station record of the layout."""


class WrongFormatError(SondrixError):
    """A line the conversion stops at: a wrong record, or a field that is no number."""
