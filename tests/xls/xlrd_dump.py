#!/usr/bin/python3
"""Prints what python3-xlrd reads from a workbook, for the reader's tests to compare with.

One line per worksheet, "sheet<TAB>name<TAB>rows<TAB>columns", then one line per cell that is
not empty, "cell<TAB>row<TAB>column<TAB>kind<TAB>value[<TAB>date]" with rows and columns from
1; kind is text, number, date, boolean or error; a number's value is its repr, a boolean's 0 or
1, an error's code; a date adds its "year-month-day hour:minute:second". Texts escape the
backslash, the tab and the line feed as \\\\, \\t and \\n. An unreadable workbook prints
"error<TAB>message".
"""
import sys

import xlrd

KINDS = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
         xlrd.XL_CELL_BOOLEAN: "boolean", xlrd.XL_CELL_ERROR: "error"}


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(path):
    try:
        book = xlrd.open_workbook(path)
    except Exception as error:  # every failure of the oracle is reported the same way
        print("error\t%s" % escape(str(error)))
        return
    out = []
    for sheet in book.sheets():
        out.append("sheet\t%s\t%d\t%d" % (escape(sheet.name), sheet.nrows, sheet.ncols))
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype not in KINDS:
                    continue
                kind = KINDS[cell.ctype]
                if kind == "text":
                    value = escape(cell.value)
                elif kind in ("number", "date"):
                    value = repr(float(cell.value))
                else:
                    value = str(int(cell.value))
                line = "cell\t%d\t%d\t%s\t%s" % (r + 1, c + 1, kind, value)
                if kind == "date":
                    y, m, d, hh, mm, ss = xlrd.xldate_as_tuple(cell.value, book.datemode)
                    line += "\t%04d-%02d-%02d %02d:%02d:%02d" % (y, m, d, hh, mm, ss)
                out.append(line)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
