// Sorting and condensing a data file: the same result in memory and through merged runs, key
// directions, NULLs, collation by language, DISTINCT, limits, the grouping callbacks in their
// order, and the temporary files.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>

#include "engine/base/LocaleText.h"
#include "storage/DataFileTestSupport.h"

namespace engine::test {
namespace {

// A record in decoded form, so that whole tables can be compared as vectors. An empty k stands for
// NULL.
struct Row {
  std::optional<std::int32_t> k;
  std::string name;
  double amount = 0;

  bool operator==(const Row&) const = default;
};

// Lets a failed comparison print rows in readable form, such as NULL/alpha/12.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << (row.k ? std::to_string(*row.k) : "NULL") << "/" << row.name << "/" << row.amount;
}

// Chooses how Fill leaves the cache: holding every record, or emptied and limited to 16 records.
enum class Path { InMemory, Runs };

// Fills a table, sorts it and reads it back. The tests run most cases for both values of Path,
// because the sort in memory and the merge of runs must give identical files.
class DataFileSortTest : public DataFileFixture {
 protected:
  // Id AUTOINC, K integer, Name string(20), Amount float: record size 45.
  void Fill(const std::vector<Row>& rows, Path path, bool encrypted = false,
            std::uint16_t languageId = 0) {
    // Runs of 16 records, and a cache too small for the table; or room for every record.
    Owner.Session.RecordBufferCount = path == Path::Runs ? 16 : 100000;
    // 16 MiB, far more than the largest table here needs (500 records of 45 bytes are 22500
    // bytes), so the record count above is the limit that matters.
    Owner.Session.RecordBufferBytes = 1 << 24;
    Create(Layout({Field(1, "Id", fldInteger, 0, fldstAutoInc), Field(2, "K", fldInteger),
                   Field(3, "Name", fldString, 20), Field(4, "Amount", fldFloat)}),
           encrypted, languageId);
    for (const Row& row : rows) {
      TRecord* record = Append();
      std::uint8_t* data = record->Buffer();
      // The number of the slot goes in as the AUTOINC value. After a sort Rows can then check that
      // records were renumbered to their new slots.
      SetRecordAutoInc(data, record->RecordNo());
      if (row.k) {
        PutInt(data, Descs[1], *row.k);
      } else {
        PutNull(data, Descs[1]);
      }
      PutText(data, Descs[2], row.name);
      PutFloat(data, Descs[3], row.amount);
      // Marks the buffer as changed before it is released, after all fields are filled in.
      record->SetChanged();
      record->Release();
    }
    // Written and then dropped from the cache, so the sort has to fetch the records from the file.
    if (path == Path::Runs) {
      File->WriteChanges(false, false);
      File->DropBuffers();
    }
    // Proves that the table really is in the state the chosen path needs. A failed ASSERT only
    // leaves Fill; the calling test goes on.
    ASSERT_EQ(File->GetCachedCount() == rows.size(), path == Path::InMemory);
  }

  // Decodes records of the file as well as the buffers passed to the callbacks, since both have
  // the table's layout.
  Row RowOf(const std::uint8_t* data) {
    Row row;
    if (!IsNull(data, Descs[1])) row.k = GetInt(data, Descs[1]);
    row.name = GetText(data, Descs[2]);
    // The value begins one byte after the field's offset. It is copied bytewise because a double
    // at that place need not be aligned.
    std::memcpy(&row.amount, data + Descs[3].Offset + 1, 8);
    return row;
  }

  // Every record of the file in slot order, checking the renumbering on the way.
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (std::int32_t n = 1; n <= File->GetLastRecordNumber(); ++n) {
      TRecord* record = nullptr;
      EXPECT_TRUE(File->GetRecord(nullptr, n, record, {.ReadAhead = true}));
      // Both the link and the AUTOINC value must equal the slot number, although the record was
      // filled under another number.
      EXPECT_EQ(GetRecordLink(record->Buffer()), n);
      EXPECT_EQ(GetRecordAutoInc(record->Buffer()), n);
      rows.push_back(RowOf(record->Buffer()));
      record->Release();
    }
    return rows;
  }

  // Makes a sort key from a field, with position counted from 0: 1 is K, 2 is Name and 3 is
  // Amount. It changes a copy, so Descs still describes the table.
  TFieldDesc Key(std::size_t position, bool descending = false) {
    TFieldDesc desc = Descs[position];
    desc.Descending = descending ? 1 : 0;
    return desc;
  }

  // Counts the sort's temporary files, which are created in the table's own folder. The comparison
  // is exact, so only the upper-case extension counts.
  int TemporaryFiles() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path())) {
      count += entry.path().extension() == ".TMP" ? 1 : 0;
    }
    return count;
  }

  // After a condensing sort: the file ends after the last output record.
  void ExpectCondensedTo(std::int32_t count) {
    EXPECT_EQ(File->GetLastRecordNumber(), count);
    EXPECT_EQ(Owner.RecordCount, count);
    // No chain of free slots may remain, since slots freed before the sort lie past or under the
    // new records.
    EXPECT_EQ(File->GetFreeHead(), 0);
    // The length on disk is right only once the cached changes are written.
    File->WriteChanges(false, false);
    // For 500 records this is 127 + 3072 + 22500 = 25699 bytes, and for an empty result 3199.
    EXPECT_EQ(SizeOf(PathOf()), 127 + 768 * 4 + static_cast<std::uintmax_t>(count) * 45);
    EXPECT_NO_THROW(File->CheckHeader());
  }
};

// Repeatable input for a given seed. About one k in seven is NULL, the others run from -20 to 20,
// and amount is the row's position from 0. Being unique, amount reveals the order of rows whose
// keys are equal.
std::vector<Row> RandomRows(int count, unsigned seed, const std::vector<std::string>& names) {
  std::mt19937 random(seed);
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    Row row;
    if (random() % 7 != 0) row.k = static_cast<std::int32_t>(random() % 41) - 20;
    row.name = names[random() % names.size()];
    row.amount = i;
    rows.push_back(row);
  }
  return rows;
}

// Six distinct names. Echo comes first in byte order because of its capital, and alpha is a prefix
// of alpha2, so a comparison that stops at the shorter length would show.
const std::vector<std::string> kNames = {"delta", "alpha", "Echo", "bravo", "charlie", "alpha2"};

TEST_F(DataFileSortTest, RunsAndMergeGiveTheStableInMemoryOrder) {
  const std::vector<Row> rows = RandomRows(500, 7, kNames);
  std::vector<Row> expected = rows;
  // Name ascending (bytes: upper case first), then K descending with NULLs last.
  std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
    if (a.name != b.name) return a.name < b.name;
    // INT32_MIN lies below every generated k, so a NULL counts as the smallest value and ends up
    // last in descending order.
    return a.k.value_or(INT32_MIN) > b.k.value_or(INT32_MIN);
  });
  for (bool encrypted : {false, true}) {
    for (Path path : {Path::InMemory, Path::Runs}) {
      SCOPED_TRACE(testing::Message()
                   << "encrypted " << encrypted << " runs " << (path == Path::Runs));
      Fill(rows, path, encrypted);
      int mostTemporaryFiles = 0;
      TSortRequest request;
      const std::vector<TFieldDesc> keys = {Key(2), Key(1, true)};
      request.Fields = keys;
      // Finish serves as a probe here: it is called while output is being produced, when the merge
      // still has its file open. It runs without grouping too.
      request.Finish = [&](TDataQuery*, std::uint8_t*) {
        mostTemporaryFiles = std::max(mostTemporaryFiles, TemporaryFiles());
      };
      EXPECT_EQ(File->SortRecords(request), 500);
      // Six names and 42 possible values of k leave many equal keys among 500 rows, so this also
      // checks that ties keep their input order.
      EXPECT_EQ(Rows(), expected);
      // 500 records in runs of 16, the 32 runs in one file during the merge, none afterwards.
      EXPECT_EQ(mostTemporaryFiles, path == Path::Runs ? 1 : 0);
      EXPECT_EQ(TemporaryFiles(), 0);
      ExpectCondensedTo(500);
    }
  }
}

// NULL counts as smaller than any value. The two NULL rows b and d keep their input order in both
// directions, so descending order is not simply the ascending result reversed.
TEST_F(DataFileSortTest, NullsComeFirstAscendingAndLastDescending) {
  const std::vector<Row> rows = {
      {3, "a", 0}, {std::nullopt, "b", 1}, {-5, "c", 2}, {std::nullopt, "d", 3}, {0, "e", 4}};
  struct Case {
    bool descending;
    std::vector<std::string> names;
  };
  // Five rows are fewer than the 16 of one run, so the second path differs here by its empty cache
  // and not by a merge of many runs.
  for (Path path : {Path::InMemory, Path::Runs}) {
    for (const Case& c :
         {Case{false, {"b", "d", "c", "e", "a"}}, Case{true, {"a", "e", "c", "b", "d"}}}) {
      Fill(rows, path);
      TSortRequest request;
      const std::vector<TFieldDesc> keys = {Key(1, c.descending)};
      request.Fields = keys;
      File->SortRecords(request);
      std::vector<std::string> names;
      for (const Row& row : Rows()) names.push_back(row.name);
      EXPECT_EQ(names, c.names) << "descending " << c.descending;
    }
  }
}

// The expected order uses the engine's own LocaleCompareStr, so the test ties the sort to that
// function. The separate check on the umlauts makes sure that the language has an effect at all.
TEST_F(DataFileSortTest, StringsFollowTheTableLanguageInMemoryAndInTheMerge) {
  const std::vector<std::string> names = {"b", "A", "\xE4pfel", "c", "a", "B", "\xC4rger", "apfel"};
  const std::vector<Row> rows = RandomRows(200, 11, names);
  struct Case {
    std::uint16_t language;
    bool caseInsensitive;
  };
  for (const Case c : {Case{0, false}, Case{0, true}, Case{1031, false}, Case{1031, true}}) {
    std::vector<Row> expected = rows;
    std::stable_sort(expected.begin(), expected.end(), [&](const Row& a, const Row& b) {
      std::string x = a.name, y = b.name;
      // Only the copies are raised to upper case. Rows that differ only in case become ties and
      // must keep their input order and their original spelling.
      if (c.caseInsensitive) {
        LocaleUpperCase(c.language, 0, x);
        LocaleUpperCase(c.language, 0, y);
      }
      return LocaleCompareStr(c.language, 0, x, y, 0, false) < 0;
    });
    // German puts the umlauts among their base letters, byte order after every ASCII letter.
    auto firstOf = [&](const std::string& name) {
      return std::find_if(expected.begin(), expected.end(),
                          [&](const Row& row) { return row.name == name; });
    };
    // With German the first \xE4pfel comes before the first b. With language 0 its byte 0xE4 is
    // greater than that of any ASCII letter, so it comes after.
    EXPECT_EQ(firstOf("\xE4pfel") < firstOf("b"), c.language != 0);
    for (Path path : {Path::InMemory, Path::Runs}) {
      SCOPED_TRACE(testing::Message() << "language " << c.language << " no case "
                                      << c.caseInsensitive << " runs " << (path == Path::Runs));
      // The language belongs to the table and is set when it is created, while ignoring case is a
      // choice of the single sort.
      Fill(rows, path, false, c.language);
      TSortRequest request;
      const std::vector<TFieldDesc> keys = {Key(2)};
      request.Fields = keys;
      request.CaseInsensitive = c.caseInsensitive;
      File->SortRecords(request);
      EXPECT_EQ(Rows(), expected);
    }
  }
}

TEST_F(DataFileSortTest, DistinctKeepsTheFirstOfEachKeyAndLimitsCutTheFile) {
  const std::vector<Row> rows = RandomRows(300, 3, kNames);
  for (Path path : {Path::InMemory, Path::Runs}) {
    SCOPED_TRACE(path == Path::Runs);
    Fill(rows, path);
    TSortRequest request;
    const std::vector<TFieldDesc> keys = {Key(2)};
    request.Fields = keys;
    request.Distinct = true;
    // Without a limit, 300 rows shrink to one for each of the six names.
    EXPECT_EQ(File->SortRecords(request), static_cast<std::int32_t>(kNames.size()));
    std::vector<std::string> sortedNames = kNames;
    std::sort(sortedNames.begin(), sortedNames.end());
    const std::vector<Row> output = Rows();
    ASSERT_EQ(output.size(), sortedNames.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
      // The survivor must be the earliest input row with that name. Comparing the whole row, with
      // its unique amount, tells it from later duplicates.
      const auto first = std::find_if(rows.begin(), rows.end(),
                                      [&](const Row& row) { return row.name == sortedNames[i]; });
      EXPECT_EQ(output[i], *first);
    }
    ExpectCondensedTo(6);

    // A limit of 0 means an empty result, not an unlimited one; the grouping test below uses -1
    // for no limit.
    for (std::int32_t limit : {3, 0}) {
      // The sort rewrites the table in place, so each limit needs a fresh fill.
      Fill(rows, path);
      request.Distinct = false;
      request.Limit = limit;
      EXPECT_EQ(File->SortRecords(request), limit);
      ExpectCondensedTo(limit);
    }
  }
}

TEST_F(DataFileSortTest, DeletedSlotsAreLeftOut) {
  Fill(RandomRows(40, 5, kNames), Path::InMemory);
  // Two slots inside the table and the last one, so the sort has to pass over gaps as well as a
  // free end.
  for (std::int32_t n : {4, 17, 40}) {
    TRecord* record = nullptr;
    ASSERT_TRUE(File->GetRecord(nullptr, n, record));
    File->FreeRecord(record);
    record->Release();
  }
  TSortRequest request;
  const std::vector<TFieldDesc> keys = {Key(3, true)};
  request.Fields = keys;
  // 40 records less the 3 freed ones.
  EXPECT_EQ(File->SortRecords(request), 37);
  const std::vector<Row> output = Rows();
  for (std::size_t i = 0; i < output.size(); ++i) {
    EXPECT_NE(output[i].amount, 3.0);  // the record of slot 4
    // Amounts are unique, so descending order must be strict. Testing i == 0 first keeps output[i
    // - 1] within the vector.
    EXPECT_TRUE(i == 0 || output[i - 1].amount > output[i].amount) << i;
  }
  ExpectCondensedTo(37);
}

// Grouping by Name over C, A, B, A, C (amounts 1 to 5): the accumulate callback adds a record's
// amount into its group; the filter drops the group B.
TEST_F(DataFileSortTest, GroupingCallsItsCallbacksInOrder) {
  const std::vector<Row> rows = {{1, "C", 1}, {1, "A", 2}, {1, "B", 3}, {1, "A", 4}, {1, "C", 5}};
  struct Case {
    std::int32_t limit;
    std::vector<std::string> log;
    std::vector<std::string> output;
  };
  // The sorted input is A2, A4, B3, C1, C5. A "first" call gets the new group's record as group
  // and the previous group's total as data, so "first 6 3" opens B while A stands at 6. It comes
  // before "finish A6". At the very start there is no previous group, and both are 2.
  const std::vector<std::string> all = {"first 2 2", "add 4 2",   "first 6 3", "finish A6",
                                        "filter A6", "first 3 1", "finish B3", "filter B3",
                                        "add 5 1",   "finish C6", "filter C6"};
  // With limit 1 the sort stops once A6 has passed the filter, though B was already begun. With
  // limit 2 the rejected B3 does not count, so the work goes on to C6 and the log is the full one.
  const Case cases[] = {
      {-1, all, {"A6", "C6"}},
      {1, {"first 2 2", "add 4 2", "first 6 3", "finish A6", "filter A6"}, {"A6"}},
      {2, all, {"A6", "C6"}},
  };
  for (Path path : {Path::InMemory, Path::Runs}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "limit " << c.limit << " runs " << (path == Path::Runs));
      Fill(rows, path);
      std::vector<std::string> log;
      auto amountOf = [&](const std::uint8_t* record) { return RowOf(record).amount; };
      auto label = [&](const std::uint8_t* record) {
        const Row row = RowOf(record);
        return row.name + std::to_string(static_cast<int>(row.amount));
      };
      TSortRequest request;
      const std::vector<TFieldDesc> keys = {Key(2)};
      request.Fields = keys;
      request.Grouping = true;
      request.Limit = c.limit;
      request.Accumulate = [&](TDataQuery*, bool first, std::uint8_t* data, std::uint8_t* group) {
        log.push_back(std::string(first ? "first " : "add ") +
                      std::to_string(static_cast<int>(amountOf(data))) + " " +
                      std::to_string(static_cast<int>(amountOf(group))));
        // The group buffer already holds the first record's amount. Adding data here would bring
        // in the total of the previous group.
        if (first) return;
        const double sum = amountOf(group) + amountOf(data);
        // The sum is written into the group buffer itself: 2 + 4 makes A6, and 1 + 5 makes C6.
        PutFloat(group, Descs[3], sum);
      };
      request.Finish = [&](TDataQuery*, std::uint8_t* out) {
        log.push_back("finish " + label(out));
      };
      // Sees the group after Finish, with its total complete. Returning false drops it from the
      // output.
      request.Filter = [&](TDataQuery*, std::uint8_t* out) {
        log.push_back("filter " + label(out));
        return RowOf(out).name != "B";
      };
      EXPECT_EQ(File->SortRecords(request), static_cast<std::int32_t>(c.output.size()));
      EXPECT_EQ(log, c.log);
      std::vector<std::string> output;
      for (const Row& row : Rows()) output.push_back(row.name + std::to_string(int(row.amount)));
      EXPECT_EQ(output, c.output);
      ExpectCondensedTo(static_cast<std::int32_t>(c.output.size()));
    }
  }
}

// The exception must reach the caller unchanged, and the temporary file must be removed on the way
// out.
TEST_F(DataFileSortTest, AFailingCallbackLeavesNoTemporaryFiles) {
  Fill(RandomRows(100, 9, kNames), Path::Runs);
  TSortRequest request;
  const std::vector<TFieldDesc> keys = {Key(2)};
  request.Fields = keys;
  int calls = 0;
  request.Filter = [&](TDataQuery*, std::uint8_t*) {
    // Throws on the tenth output record, when 100 records in runs of 16 (7 runs) are only partly
    // merged and the temporary file is still needed.
    if (++calls == 10) throw std::runtime_error("stop");
    return true;
  };
  EXPECT_THROW(File->SortRecords(request), std::runtime_error);
  EXPECT_EQ(TemporaryFiles(), 0);
}

TEST_F(DataFileSortTest, AKeyOutsideTheRecordIsRefused) {
  Fill(RandomRows(3, 1, kNames), Path::InMemory);
  // Type and length stay valid and only the offset is moved, in a copy, so the refusal can come
  // only from checking the key's end, 62, against the record size.
  TFieldDesc key = Key(2);
  key.Offset = 40;  // 40 + 1 + 21 bytes overrun the 45-byte record
  TSortRequest request;
  const std::vector<TFieldDesc> keys = {key};
  request.Fields = keys;
  EXPECT_EQ(ErrorCodeOf([&] { File->SortRecords(request); }), QUENTO_INVALIDFLDTYPE);
}

}  // namespace
}  // namespace engine::test
