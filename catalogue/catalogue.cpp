/*
 * Holds the joke catalogue as two compile-time tables and derives the rest from them: recording
 * and file names, click handler names and pixel positions on a tab page. Each joke row points at
 * its category row, and a category finds its jokes again by comparing that address, so the
 * identity of a category is its place in the table and not its contents. The tables are constant
 * and have static storage, so the spans and pointers handed out stay valid for the whole run and
 * no call has to come before another.
 */
#include "catalogue/catalogue.h"

#include <algorithm>

namespace catalogue {
namespace {

// The number after the prefix is how many joke rows the category has. It must match the rows in
// kJokes, because JokesOf takes its length from here; 9 + 10 + 14 + 12 + 10 + 13 gives the 68 of
// kJokeCount. The last number must be a permutation of 1 to 6, since CategoriesInUnpackOrder uses
// it as an index.
constexpr std::array<JokeCategory, 6> kCategories{{
    {1, "TabSheet1", "Бандиты", "Bandit", "bjoke_", 9, "Image92", 3},
    {2, "TabSheet2", "Долг", "Dolg", "djoke_", 10, "Image93", 4},
    {3, "TabSheet3", "Свобода", "Svoboda", "sjoke_", 14, "Image94", 5},
    {4, "TabSheet5", "Военные", "Voenie", "vjoke_", 12, "Image91", 6},
    {5, "TabSheet6", "Монолиты", "Monolith", "mjoke_", 10, "Image95", 2},
    {6, "TabSheet7", "Одиночки", "Odinochka", "ojoke_", 13, "Image96", 1},
}};

// These short names keep the joke rows readable. They are bound by index, so reordering
// kCategories without changing them would silently move whole groups of jokes to another category.
constexpr const JokeCategory* B = &kCategories[0];
constexpr const JokeCategory* D = &kCategories[1];
constexpr const JokeCategory* S = &kCategories[2];
constexpr const JokeCategory* V = &kCategories[3];
constexpr const JokeCategory* M = &kCategories[4];
constexpr const JokeCategory* O = &kCategories[5];

// The control names do not follow the rows everywhere, so every one is written out.
constexpr std::array<JokeEntry, kJokeCount> kJokes{{
    {B, 1, "Два кореша.", "Label1", "Image1", "Image10", 0},
    {B, 2, "Бокал водки.", "Label2", "Image2", "Image11", 0},
    {B, 3, "Невезуха.", "Label3", "Image3", "Image12", 0},
    {B, 4, "Мать пишет пацану.", "Label4", "Image4", "Image13", 0},
    {B, 5, "Танк на спине.", "Label5", "Image5", "Image14", 0},
    {B, 6, "Колян и Черный Ящик.", "Label6", "Image6", "Image15", 0},
    {B, 7, "Два лоха.", "Label7", "Image7", "Image16", 0},
    {B, 8, "Где ваша параша?", "Label8", "Image8", "Image17", 0},
    {B, 9, "Два кровососа.", "Label9", "Image9", "Image18", 0},

    {D, 1, "Неудачливый сталкер.", "Label10", "Image19", "Image20", 0},
    {D, 2, "Два свободовца и такса.", "Label11", "Image21", "Image30", 0},
    {D, 3, "Нужно напиться.", "Label12", "Image22", "Image31", 0},
    {D, 4, "Голодный кровосос.", "Label13", "Image23", "Image32", 0},
    {D, 5, "Про грибы.", "Label14", "Image28", "Image33", 0},
    {D, 6, "Чудо – травка.", "Label15", "Image27", "Image37", 0},
    {D, 7, "Укуренные свободовцы.", "Label16", "Image26", "Image36", 0},
    {D, 8, "Свободовец в Лиманске.", "Label17", "Image25", "Image35", 0},
    {D, 9, "Укуренный у Костоправа.", "Label18", "Image24", "Image34", 0},
    {D, 10, "Агрессивные вороны.", "Label19", "Image29", "Image38", 0},

    {S, 1, "Разговор Моисея с Богом.", "Label20", "Image39", "Image53", 0},
    {S, 2, "Долговец и внучка.", "Label21", "Image40", "Image54", 0},
    {S, 3, "Молодые и опытные.", "Label22", "Image41", "Image55", 0},
    {S, 4, "Два Долговца.", "Label23", "Image42", "Image56", 0},
    {S, 5, "Одно другому не мешает.", "Label24", "Image43", "Image61", 0},
    {S, 6, "12 косяков.", "Label25", "Image44", "Image60", 0},
    {S, 7, "Я же пулемет приносил!", "Label26", "Image45", "Image62", 0},
    {S, 8, "Который час?", "Label27", "Image46", "Image59", 0},
    {S, 9, "Мужик, слон, панда и хомяк.", "Label28", "Image47", "Image58", 0},
    {S, 10, "Ты что идиот?", "Label29", "Image48", "Image57", 0},
    {S, 11, "Плоть и Долговец.", "Label30", "Image49", "Image63", 0},
    {S, 12, "Два монолитовца.", "Label31", "Image50", "Image64", 0},
    {S, 13, "Телевизионщики в Зоне.", "Label32", "Image51", "Image65", 0},
    {S, 14, "Нервные Долговцы.", "Label33", "Image52", "Image66", 0},

    {V, 1, "Генерал и лифчик.", "Label34", "Image67", "Image79", 0},
    {V, 2, "Двое рядовых и прапор.", "Label35", "Image68", "Image80", 0},
    {V, 3, "Генерал поучает штабных.", "Label36", "Image69", "Image81", 0},
    {V, 4, "Допрос старого сталкера.", "Label37", "Image70", "Image82", 0},
    {V, 5, "Два спутника.", "Label38", "Image71", "Image83", 1},
    {V, 6, "Генерал на блокпосте.", "Label39", "Image72", "Image84", 0},
    {V, 7, "Прапор на медкомиссию.", "Label40", "Image73", "Image85", 0},
    {V, 8, "Командир поучает срочника.", "Label41", "Image74", "Image86", 0},
    {V, 9, "Генерал и рядовой.", "Label42", "Image75", "Image87", 1},
    {V, 10, "Новый палкан на части.", "Label43", "Image76", "Image88", 0},
    {V, 11, "Салабон в вещевке.", "Label44", "Image77", "Image89", 0},
    {V, 12, "Вертолетчик на медкомиссии.", "Label45", "Image78", "Image90", 0},

    {M, 1, "Новый русский и сталкер.", "Label47", "Image97", "Image107", 0},
    {M, 2, "Ты Васю помнишь?", "Label48", "Image98", "Image108", 0},
    {M, 3, "Два сталкера на берегу озера.", "Label49", "Image99", "Image109", 0},
    {M, 4, "Должен и свободен.", "Label50", "Image100", "Image110", 0},
    {M, 5, "Это вам за Доктора спасибо!", "Label51", "Image101", "Image111", 0},
    {M, 6, "Объявление на базе Долга.", "Label52", "Image102", "Image112", 0},
    {M, 7, "Заблудившийся вояка.", "Label53", "Image103", "Image113", 0},
    {M, 8, "Допрос матерого сталкера.", "Label54", "Image104", "Image114", 0},
    {M, 9, "Сталкер на перекрестке.", "Label55", "Image105", "Image115", 0},
    {M, 10, "Долговец и кровосос.", "Label56", "Image106", "Image116", 0},

    {O, 1, "Два выпивших сталкера.", "Label46", "Image117", "Image130", 0},
    {O, 2, "Господи, хорошо - то как!", "Label57", "Image118", "Image131", 0},
    {O, 3, "Сталкер у доктора.", "Label58", "Image119", "Image132", 0},
    {O, 4, "Полезные советы.", "Label59", "Image120", "Image133", 0},
    {O, 5, "Кроме водки ничего нет?", "Label60", "Image121", "Image134", 0},
    {O, 6, "Избитый сталкер.", "Label61", "Image122", "Image135", 0},
    {O, 7, "Самая сталкерская машина.", "Label62", "Image123", "Image136", 0},
    {O, 8, "Сталкер и вояка.", "Label63", "Image124", "Image137", 0},
    {O, 9, "Сталкер и контроллер.", "Label64", "Image125", "Image138", 0},
    {O, 10, "Семья кровососов.", "Label65", "Image126", "Image139", 0},
    {O, 11, "Разговор на блокпосту.", "Label66", "Image127", "Image140", 0},
    {O, 12, "Новое лекарство.", "Label67", "Image128", "Image141", 0},
    {O, 13, "Чин в Зоне.", "Label68", "Image129", "Image142", 0},
}};

// Rows are 30 pixels apart and the first starts at 10, so row 1 gives 10 and row 3 gives 70.
// Numbering starts at 1.
constexpr int RowTop(int n)
{
    return 10 + 30 * (n - 1);
}

} // namespace

// The prefix differs between categories, which keeps the names unique although n restarts at 1 in
// each of them.
std::string JokeEntry::ResourceName() const
{
    return std::string(category->resourcePrefix) + std::to_string(n);
}

// The name carries no category: joke_1.mp3 exists once for each of them, and only the category's
// folder keeps the files apart.
std::string JokeEntry::FileName() const
{
    return "joke_" + std::to_string(n) + ".mp3";
}

// Built from the control's name and not from the row number, since the two diverge: row 6 of
// "Dolg" has Image27 and so gives "Image27Click".
std::string JokeEntry::PlayHandler() const
{
    return std::string(playButton) + "Click";
}

int LabelTop(const JokeEntry& joke)
{
    // Five pixels below the top of the row's buttons, plus the row's own correction: Label38 in
    // row 5 gets 15 + 120 + 1 = 136, while its buttons start at 130.
    return 15 + 30 * (joke.n - 1) + joke.labelDrop;
}

Rect PlayButtonRect(const JokeEntry& joke)
{
    // The height equals the row spacing, so the play buttons of neighbouring rows touch without
    // overlapping.
    return {kPlayLeft, RowTop(joke.n), kPlayWidth, kPlayHeight};
}

Rect StopButtonRect(const JokeEntry& joke)
{
    return {kStopLeft, RowTop(joke.n), kStopSize, kStopSize};
}

std::span<const JokeCategory> Categories()
{
    return kCategories;
}

std::array<const JokeCategory*, 6> CategoriesInUnpackOrder()
{
    // The slots start as null pointers; a repeated unpackOrder would leave one of them null for
    // the caller to dereference.
    std::array<const JokeCategory*, 6> order{};
    // Iterates by reference so that the stored addresses are those of the table's own rows, which
    // JokesOf needs. Monolith, fifth in the table with unpackOrder 2, lands in slot 1.
    for (const JokeCategory& category : kCategories)
        order[std::size_t(category.unpackOrder - 1)] = &category;
    return order;
}

std::span<const JokeEntry> Jokes()
{
    return kJokes;
}

// The argument must be a row of kCategories itself, as reached through Categories(),
// CategoriesInUnpackOrder() or a joke's category pointer. A copy has another address and matches
// no joke.
std::span<const JokeEntry> JokesOf(const JokeCategory& category)
{
    // Finds only the first row; the rest follow from the count, so the rows of a category must
    // stay together in kJokes. For "Dolg" the search stops at index 9 and the span covers indices
    // 9 to 18.
    auto first = std::find_if(kJokes.begin(), kJokes.end(),
                              [&](const JokeEntry& joke) { return joke.category == &category; });
    return {first, std::size_t(category.count)};
}

} // namespace catalogue
